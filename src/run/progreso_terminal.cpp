#include "run/progreso_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "run/archivos_propios.h"
#include "run/bitacora.h"
#include "util/descriptor_archivo.h"
#include "util/diagnostico.h"
#include "util/formato.h"

namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

// Returns to the first column and clears to the end of the row.
const char* const kBorrar = "\r\x1b[K";

// Estado del proceso: datosMu guarda la entrada (la toca el flujo principal al guardar el
// estatus); pantallaMu, la pantalla y cada escritura en la terminal. Nunca se toman juntos.
struct Progreso {
  std::mutex datosMu;
  EntradaProgreso entrada;
  std::mutex pantallaMu;
  PantallaProgreso pantalla;
  std::string carpetaTrabajo;
  std::mutex hiloMu;
  std::condition_variable cv;
  bool detener = false;
  std::thread hilo;
  bool activo = false;
  std::atomic<std::uint64_t> empacados{0};  // bytes leídos para el archivo
};

Progreso& progreso() {
  static Progreso p;
  return p;
}

void escribir(const std::string& bytes) {
  if (!bytes.empty()) (void)escribirTodoEnFd(STDERR_FILENO, bytes, "stderr");
}

std::size_t columnasTerminal() {
  winsize ws{};
  // A terminal may report zero columns; that also falls back to 80.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// Observador de los guardados del estatus (con estatusMu tomado): solo copia.
void alGuardarEstatus(const Estatus& e) {
  Progreso& p = progreso();
  std::lock_guard<std::mutex> g(p.datosMu);
  registrarEstatus(p.entrada, e, RelojProgreso::now());
}

// Antes de un diagnóstico: borra la línea y no la dibuja más.
void antesDelDiagnostico() {
  Progreso& p = progreso();
  std::lock_guard<std::mutex> g(p.pantallaMu);
  // Erasing and turning off happen under one lock, so the drawing thread cannot put the line back
  // in between.
  escribir(borrarLinea(p.pantalla));
  p.pantalla.apagada = true;
}

void dibujarAhora() {
  Progreso& p = progreso();
  EntradaProgreso entrada;
  {
    // The copy lets the drawing happen without datosMu, so a slow terminal does not hold up the
    // observer, which runs with estatusMu taken.
    std::lock_guard<std::mutex> g(p.datosMu);
    entrada = p.entrada;
  }
  std::lock_guard<std::mutex> g(p.pantallaMu);
  if (auto bytes = redibujar(p.pantalla, entrada, RelojProgreso::now(), columnasTerminal()))
    escribir(*bytes);
}

void bucleDibujo() {
  Progreso& p = progreso();
  std::unique_lock<std::mutex> l(p.hiloMu);
  while (!p.detener) {
    // Drawing runs unlocked so that a stop request need not wait for the terminal. One that
    // arrives meanwhile is not lost: wait_for checks detener before sleeping.
    l.unlock();
    dibujarAhora();
    l.lock();
    p.cv.wait_for(l, kIntervaloProgreso, [&] { return p.detener; });
  }
}

}  // namespace

void registrarEstatus(EntradaProgreso& entrada, const Estatus& e, RelojProgreso::time_point ahora) {
  AvanceExportacion avance = avanceDe(e);
  // Un mensaje sin "(n/total)" (la agenda, el ZIP) deja los pacientes ya hechos.
  if (avance.etapa == e.Mensaje) avance.hechos = entrada.avance.hechos;
  entrada.avance = avance;
  if (e.PacientesTotal > 0 && !entrada.inicioPacientes) entrada.inicioPacientes = ahora;
  entrada.completada = e.Estatus == EstadoExportacion::Completado;
  entrada.fallida = e.Estatus == EstadoExportacion::Error;
  entrada.db = e.DB;
  entrada.pesoZipMB = e.PesoZipMB;
  entrada.duracionSegundos = e.DuracionSegundos;
}

std::optional<std::string> redibujar(PantallaProgreso& p, const EntradaProgreso& entrada,
                                     RelojProgreso::time_point ahora, std::size_t columnas) {
  // Completada, lo que sigue es la línea final.
  if (p.apagada || entrada.fallida || entrada.completada) return std::nullopt;
  if (p.ultimoDibujo && ahora - *p.ultimoDibujo < kIntervaloProgreso) return std::nullopt;
  std::optional<seconds> faltan;
  // Se estima mientras faltan pacientes (la agenda no tiene ritmo que medir) y, en el archivo, al
  // ritmo de sus bytes.
  if (entrada.inicioPacientes && entrada.avance.hechos < entrada.avance.total)
    faltan = estimarFaltante(ahora - *entrada.inicioPacientes, entrada.avance.hechos,
                             entrada.avance.total);
  const seconds transcurrido = duration_cast<seconds>(ahora - entrada.inicio);
  const std::size_t ancho = columnas > 1 ? columnas - 1 : 1;
  std::string texto;
  if (entrada.empacados != nullptr) {
    const std::uint64_t hechos = entrada.empacados->load(std::memory_order_relaxed);
    faltan = estimarFaltante(ahora - entrada.inicioArchivo, static_cast<std::int64_t>(hechos),
                             static_cast<std::int64_t>(entrada.totalArchivo));
    texto = lineaArchivo(entrada.avance.etapa, hechos, entrada.totalArchivo, transcurrido, faltan,
                         ancho);
  } else {
    texto = lineaProgreso(entrada.avance, transcurrido, faltan, ancho);
  }
  if (p.hayLinea && texto == p.ultimoTexto) return std::nullopt;
  p.ultimoDibujo = ahora;
  p.ultimoTexto = texto;
  p.hayLinea = true;
  return "\r" + texto + "\x1b[K";
}

bool terminalRedibuja(const char* term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::atomic<std::uint64_t>* iniciarAvanceArchivo(std::uint64_t total) {
  Progreso& p = progreso();
  p.empacados.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> g(p.datosMu);
  p.entrada.inicioArchivo = RelojProgreso::now();
  p.entrada.totalArchivo = total;
  p.entrada.empacados = &p.empacados;
  return &p.empacados;
}

std::string borrarLinea(PantallaProgreso& p) {
  if (!p.hayLinea) return "";
  p.hayLinea = false;
  return kBorrar;
}

std::string lineaFinal(const EntradaProgreso& entrada, const std::string& carpetaTrabajo) {
  if (!entrada.completada) return "";
  std::string ruta = carpetaTrabajo + "/" + archivoDeExportacion(entrada.db);
  auto duracion = seconds(static_cast<long long>(entrada.duracionSegundos + 0.5));
  return formatear("Exportación completada en %s. Archivo: %s (%.2f MB)\n",
                   textoDuracion(duracion).c_str(), ruta.c_str(), entrada.pesoZipMB);
}

void iniciarProgresoTerminal() {
  Progreso& p = progreso();
  if (p.activo || !isatty(STDERR_FILENO) || bitacoraEnErrorEstandar()) return;
  std::error_code ec;
  p.carpetaTrabajo = std::filesystem::current_path(ec).string();
  p.entrada.inicio = RelojProgreso::now();
  // TERM es de la terminal: la única variable de entorno que lee el programa.
  if (terminalRedibuja(std::getenv("TERM"))) {
    try {
      p.hilo = std::thread(bucleDibujo);
    } catch (const std::system_error&) {
      return;  // sin hilo que la dibuje, la exportación sigue sin línea de avance
    }
  }
  p.activo = true;
  observarEstatus(&alGuardarEstatus);
  fijarAntesDeDiagnostico(&antesDelDiagnostico);
}

void terminarProgresoTerminal() {
  Progreso& p = progreso();
  if (!p.activo) return;
  {
    std::lock_guard<std::mutex> g(p.hiloMu);
    p.detener = true;
  }
  p.cv.notify_all();
  if (p.hilo.joinable()) p.hilo.join();
  observarEstatus(nullptr);
  fijarAntesDeDiagnostico(nullptr);
  EntradaProgreso entrada;
  {
    std::lock_guard<std::mutex> g(p.datosMu);
    entrada = p.entrada;
  }
  std::lock_guard<std::mutex> g(p.pantallaMu);
  escribir(borrarLinea(p.pantalla) + lineaFinal(entrada, p.carpetaTrabajo));
  p.pantalla.apagada = true;
  p.activo = false;
}

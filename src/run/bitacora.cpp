#include "run/bitacora.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>

#include "util/apertura_propia.h"
#include "util/archivos.h"
#include "util/descriptor_archivo.h"
#include "util/diagnostico.h"
#include "util/formato.h"
#include "util/ruta_completa.h"
#include "util/texto.h"
#include "util/tiempo.h"

namespace {

struct Logger {
  DescriptorArchivo archivo;        // la bitácora abierta
  int fd = -1;                      // destino de las líneas: archivo o el error estándar
  std::atomic<bool> activo{false};  // se lee sin mu antes de armar cada línea
  bool aMitadDeLinea = false;       // una escritura cortada dejó el destino a mitad de una línea
  std::mutex mu;
};

Logger& logger() {
  static Logger l;
  return l;
}

}  // namespace

void iniciarLog(const std::string& rutaLog) {
  Logger& l = logger();
  // Nombra a cada paciente: solo el dueño y su grupo la leen, también la de una corrida anterior.
  // Un enlace, un FIFO o una carpeta en su lugar no se abren: ni se trunca otro archivo ni se
  // espera a un lector.
  AperturaPropia apertura =
      abrirArchivoPropio(rutaLog, O_WRONLY | O_CREAT | O_TRUNC, kModoArchivoPrivado);
  DescriptorArchivo archivo = std::move(apertura.fd);
  struct stat st;
  if (archivo.abierto() && fstat(archivo.get(), &st) == 0)
    fchmod(archivo.get(), st.st_mode & kModoArchivoPrivado);
  std::lock_guard<std::mutex> g(l.mu);
  if (!archivo.abierto()) {
    diagnostico(conRutaCompleta(formatear("No se pudo abrir archivo de log %s: %s", rutaLog.c_str(),
                                          apertura.motivo.c_str()),
                                rutaLog));
    l.fd = STDERR_FILENO;
  } else {
    l.archivo = std::move(archivo);
    l.fd = l.archivo.get();
  }
  l.aMitadDeLinea = false;
  l.activo = true;
}

void cerrarLog() {
  Logger& l = logger();
  std::lock_guard<std::mutex> g(l.mu);
  if (l.archivo.abierto()) {
    if (l.fd == l.archivo.get()) l.fd = -1;
    l.archivo.cerrar();
  }
}

bool bitacoraEnErrorEstandar() {
  Logger& l = logger();
  std::lock_guard<std::mutex> g(l.mu);
  return l.fd == STDERR_FILENO;
}

namespace {

// Adónde van las líneas de este hilo mientras las retiene; nulo: a la bitácora.
thread_local LineasRetenidas* retenidas = nullptr;

// La marca de fecha de ahora; la de un mismo segundo se arma una vez por hilo.
const std::string& marcaDeAhora() {
  thread_local std::chrono::sys_seconds segundo{};
  thread_local std::string marca;
  const auto ahora = std::chrono::system_clock::now();
  const auto s = std::chrono::floor<std::chrono::seconds>(ahora);
  if (marca.empty() || s != segundo) {
    segundo = s;
    marca = marcaBitacora(ahora);
  }
  return marca;
}

// Agrega a texto "[fecha] nivel mensaje" con su fin de línea.
void agregarLinea(std::string& texto, const std::string& nivel, const std::string& mensaje) {
  texto.append("[").append(marcaDeAhora());
  texto.append("] ").append(nivel).append(" ").append(mensaje);
  if (mensaje.empty() || mensaje.back() != '\n') texto += '\n';
}

// Escribe texto entero en fd; devuelve cuántos bytes quedaron escritos antes de una falla.
std::size_t escribirLoQueSePueda(int fd, std::string_view texto) {
  std::size_t hecho = 0;
  while (hecho < texto.size()) {
    ssize_t n = write(fd, texto.data() + hecho, texto.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    hecho += static_cast<std::size_t>(n);
  }
  return hecho;
}

// Escribe las líneas ya armadas en una escritura; con ultima, deja la bitácora sin destino en la
// misma toma del candado.
void escribirTexto(const std::string& texto, bool ultima) {
  Logger& l = logger();
  std::lock_guard<std::mutex> g(l.mu);
  if (l.fd < 0) return;
  // Lo que no se puede escribir se pierde, pero lo que sigue empieza en una línea propia: tras
  // una escritura cortada (disco lleno) se antepone el salto que le faltó al pedazo.
  std::string conSalto;
  std::string_view aEscribir = texto;
  if (l.aMitadDeLinea) {
    conSalto.reserve(texto.size() + 1);
    conSalto.append("\n").append(texto);
    aEscribir = conSalto;
  }
  const std::size_t hecho = escribirLoQueSePueda(l.fd, aEscribir);
  if (hecho > 0) l.aMitadDeLinea = aEscribir[hecho - 1] != '\n';
  if (ultima) {
    l.fd = -1;
    l.activo = false;
  }
}

// Escribe la línea ya, en su propia escritura.
void escribirAhora(const std::string& nivel, const std::string& mensaje, bool ultima) {
  if (!logger().activo.load()) return;
  std::string linea;
  linea.reserve(mensaje.size() + 40);
  agregarLinea(linea, nivel, mensaje);
  escribirTexto(linea, ultima);
}

// La línea va a las retenidas de este hilo si las hay (nunca la final); si no, se escribe ya.
void escribirLinea(const std::string& nivel, const std::string& mensaje, bool ultima) {
  if (retenidas && !ultima) {
    if (logger().activo.load()) retenidas->push_back({nivel, mensaje});
    return;
  }
  escribirAhora(nivel, mensaje, ultima);
}

}  // namespace

void retenerLineas(LineasRetenidas* destino) {
  retenidas = destino;
}

void escribirRetenidas(const LineasRetenidas& lineas) {
  if (lineas.empty() || !logger().activo.load()) return;
  std::size_t largo = 0;
  for (const LineaRetenida& l : lineas) largo += l.mensaje.size() + 40;
  std::string texto;
  texto.reserve(largo);
  for (const LineaRetenida& l : lineas) agregarLinea(texto, l.nivel, l.mensaje);
  escribirTexto(texto, false);
}

void escribirLog(const std::string& nivel, const std::string& mensaje) {
  escribirLinea(nivel, mensaje, false);
}

void logInfo(const std::string& mensaje) {
  escribirLog("INFO ", mensaje);
}

void logError(const std::string& mensaje) {
  escribirLog("ERROR", mensaje);
}

void logErrorFinal(const std::string& mensaje) {
  escribirLinea("ERROR", mensaje, true);
}

std::string colapsarEspacios(const std::string& texto) {
  // Se escribe sobre un búfer del tamaño del texto: el resultado nunca es más largo.
  std::string r(texto.size(), '\0');
  char* const inicio = r.data();
  char* out = inicio;
  bool pendiente = false;
  for (char c : texto) {
    if (esBlancoAscii(c)) {
      pendiente = out != inicio;
      continue;
    }
    if (pendiente) *out++ = ' ';
    pendiente = false;
    *out++ = c;
  }
  r.resize(static_cast<std::size_t>(out - inicio));
  return r;
}

void logSQL(const std::string& query, const std::vector<std::string>& args) {
  if (!logger().activo.load()) return;
  logSQLEnUnaLinea(colapsarEspacios(query), args);
}

void logSQLEnUnaLinea(const std::string& enUnaLinea, const std::vector<std::string>& args) {
  if (!logger().activo.load()) return;
  std::string msg = enUnaLinea;
  if (!args.empty()) msg += " -- args: " + textoLista(args);
  escribirLog("SQL  ", msg);
}

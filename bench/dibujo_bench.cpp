// El dibujo de los pacientes solo, sin las sentencias: lee una vez las filas de expediente y caja
// de los pacientes de una base y después, con 1, 2, 4 y 8 hilos de dibujo (o los de --hilos),
// dibuja y guarda sus documentos como la fase de pacientes (carpeta, expediente, caja y avance en
// el estatus, en el orden de la lista), alternando los números de hilos en cada repetición; se
// queda con el mejor tiempo de pared de cada uno. Imprime pared, CPU del proceso, ms de CPU por
// paciente y pacientes por segundo. Servidor de pruebas en 127.0.0.1:3306. Con --sin-estatus, sin
// el avance en el estatus (lo que cuesta escribirlo tras cada paciente); con --carpeta, escribe
// bajo esa carpeta (otro sistema de archivos) en vez de /tmp. Uso: dibujo_bench <base> [--pacientes
// N] [--hilos 1,2,4,8] [--repeticiones 3] [--sin-estatus]
//                   [--carpeta <dir>]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conexion_bench.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "documentos/documento_caja.h"
#include "documentos/documento_expediente.h"
#include "documentos/nombres_paciente.h"
#include "exportacion/turnos_pacientes.h"
#include "run/estatus.h"
#include "util/archivos.h"
#include "util/formato.h"

namespace {

using Reloj = std::chrono::steady_clock;
using Confirmacion = TurnosPacientes::Confirmacion;

struct Leido {
  std::string codigo, nombre;
  std::unique_ptr<DatosExpediente> expediente;
  DatosCaja caja;
};

double cpuProceso() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Medida {
  double pared = 0, cpu = 0;
};

// Una pasada de dibujo de todos los pacientes en carpeta con tantos hilos.
Medida pasada(const std::vector<Leido>& pacientes, const std::string& carpeta, int hilos,
              bool conEstatus) {
  if (!eliminarTodo(carpeta) || !crearCarpetas(carpeta, kModoCarpetaPrivada)) {
    std::fprintf(stderr, "no se pudo preparar %s\n", carpeta.c_str());
    std::exit(1);
  }
  const ConfigPDF pdf{.FontDir = DIR_FUENTE};
  const Empresa empresa{"Tembrel - bench", "", ""};
  const double c0 = cpuProceso();
  const auto t0 = Reloj::now();
  TurnosPacientes turnos(hilos);
  if (Estado e = turnos.arrancar(); !e) {
    std::fprintf(stderr, "%s\n", e.mensaje().c_str());
    std::exit(1);
  }
  const std::size_t total = pacientes.size();
  for (std::size_t i = 0; i < total; ++i) {
    const Leido& p = pacientes[i];
    turnos.empezar();
    auto doc = std::make_shared<const DocumentoPaciente>(DocumentoPaciente{
        p.codigo, p.nombre, carpeta + "/" + nombreCarpetaPaciente(p.codigo, p.nombre), carpeta});
    turnos.agregarPaso([doc] { return crearCarpetas(doc->carpeta, kModoCarpetaPrivada); });
    turnos.agregarDibujo([&pdf, &empresa, doc, &p]() -> Resultado<Confirmacion> {
      Resultado<ReporteEscrito> r = escribirExpediente(pdf, empresa, *doc, *p.expediente);
      if (!r) return r.error();
      auto escrito = std::make_shared<ReporteEscrito>(std::move(r).valor());
      return Confirmacion([escrito] { return confirmarReporte(*escrito); });
    });
    turnos.agregarDibujo([&pdf, &empresa, doc, &p]() -> Resultado<Confirmacion> {
      Resultado<ReporteEscrito> r = escribirCaja(pdf, empresa, *doc, p.caja);
      if (!r) return r.error();
      auto escrita = std::make_shared<ReporteEscrito>(std::move(r).valor());
      return Confirmacion([escrita] { return confirmarCaja(*escrita); });
    });
    turnos.agregarPaso([i, total] {
      return intentarActualizarEstatus(
          [&] { estatus.Mensaje = formatear("Exportando pacientes (%zu/%zu)", i + 1, total); });
    });
    if (Estado e = turnos.entregar(); !e) {
      std::fprintf(stderr, "%s\n", e.mensaje().c_str());
      std::exit(1);
    }
  }
  if (Estado e = turnos.terminar(); !e) {
    std::fprintf(stderr, "%s\n", e.mensaje().c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(Reloj::now() - t0).count(), cpuProceso() - c0};
}

std::vector<int> listaDeEnteros(std::string_view s) {
  std::vector<int> r;
  while (!s.empty()) {
    std::size_t coma = s.find(',');
    r.push_back(std::atoi(std::string(s.substr(0, coma)).c_str()));
    s = coma == std::string_view::npos ? std::string_view() : s.substr(coma + 1);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base;
  std::size_t limite = 0;
  std::vector<int> hilos = {1, 2, 4, 8};
  int repeticiones = 3;
  bool conEstatus = true;
  std::string dondeEscribir = "/tmp";
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--pacientes" && i + 1 < argc)
      limite = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--hilos" && i + 1 < argc)
      hilos = listaDeEnteros(argv[++i]);
    else if (a == "--repeticiones" && i + 1 < argc)
      repeticiones = std::atoi(argv[++i]);
    else if (a == "--carpeta" && i + 1 < argc)
      dondeEscribir = argv[++i];
    else if (a == "--sin-estatus")
      conEstatus = false;
    else if (base.empty() && !a.starts_with("-"))
      base = a;
    else
      base.clear(), i = argc;
  }
  if (base.empty() || hilos.empty() || repeticiones < 1) {
    std::fprintf(stderr,
                 "uso: %s <base> [--pacientes N] [--hilos 1,2,4,8] [--repeticiones 3] "
                 "[--sin-estatus] [--carpeta <dir>]\n",
                 argv[0]);
    return 2;
  }
  initQueries();
  aplicarCentral("CENTRAL");
  ConexionDB db = conectarBench(base);
  std::vector<Leido> pacientes;
  for (const Fila& f : ejecutarQuery(db, textoQuery("obtenerListaPacientes")).rows) {
    if (limite && pacientes.size() == limite) break;
    Leido p{celdaDe(f, "_codigo"), celdaDe(f, "Paciente"), std::make_unique<DatosExpediente>(), {}};
    if (Estado e = obtenerExpediente(db, p.codigo, *p.expediente); !e) {
      std::fprintf(stderr, "%s\n", e.mensaje().c_str());
      return 1;
    }
    Resultado<DatosCaja> caja = obtenerCaja(db, p.codigo);
    if (!caja) {
      std::fprintf(stderr, "%s\n", caja.mensaje().c_str());
      return 1;
    }
    p.caja = std::move(caja).valor();
    pacientes.push_back(std::move(p));
  }
  std::string plantilla = dondeEscribir + "/dibujo-bench-XXXXXX";
  if (!mkdtemp(plantilla.data()) || chdir(plantilla.c_str()) != 0 ||
      !crearCarpetas("exportaciones", 0755)) {
    std::fprintf(stderr, "sin carpeta de trabajo\n");
    return 1;
  }
  std::vector<Medida> mejor(hilos.size());
  for (int r = 0; r < repeticiones; ++r)
    for (std::size_t h = 0; h < hilos.size(); ++h) {
      Medida m = pasada(pacientes, "exportaciones/bench", hilos[h], conEstatus);
      if (r == 0 || m.pared < mejor[h].pared) mejor[h] = m;
    }
  const double n = static_cast<double>(pacientes.size());
  std::printf("%zu pacientes, mejor de %d (hilos por omisión aquí: %d)\n", pacientes.size(),
              repeticiones, hilosDibujoPorOmision());
  std::printf("| hilos | pared s | CPU s | ms CPU/pac. | pac/s | razón a 1 hilo |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|\n");
  for (std::size_t h = 0; h < hilos.size(); ++h)
    std::printf("| %d | %.2f | %.2f | %.2f | %.0f | %.2f |\n", hilos[h], mejor[h].pared,
                mejor[h].cpu, mejor[h].cpu / n * 1000, n / mejor[h].pared,
                mejor[0].pared / mejor[h].pared);
  if (chdir("/") != 0 || !eliminarTodo(plantilla))
    std::fprintf(stderr, "no se pudo borrar %s\n", plantilla.c_str());
  return 0;
}

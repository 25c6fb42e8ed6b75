// Tiempo por paciente de los módulos "expedientes" y "caja", en este proceso:
//   consultas: las sentencias que mandan los dos documentos del paciente, leyendo todas las filas,
//              sin trabajo de PDF;
//   completo:  exportarExpedientePaciente y exportarCajaPaciente en una carpeta temporal.
// Pasadas alternadas (consultas, completo, consultas, completo) sobre todos los pacientes; se queda
// la mejor de cada una. Trabajo propio = completo − consultas. Además, páginas y bytes por página
// de los expedientes escritos. Servidor de pruebas en 127.0.0.1:3306.
// Uso: expedientes_bench <base> [límite de pacientes]
//      expedientes_bench <base> [límite] --bitacora <ruta>  una pasada de consultas con bitácora
//      expedientes_bench --paginas <pdf> [<pdf> ...]        páginas y bytes de cada PDF
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "conexion_bench.h"
#include "db/catalogo.h"
#include "db/conexion.h"
#include "db/ejecutor.h"
#include "documentos/documento_caja.h"
#include "documentos/documento_expediente.h"
#include "documentos/nombres_paciente.h"
#include "expediente/diagnosticos.h"
#include "run/bitacora.h"
#include "util/archivos.h"
#include "util/formato.h"

namespace {

using Reloj = std::chrono::steady_clock;

// Una sentencia de los documentos: la consulta del catálogo, cuántas veces lleva el código del
// paciente y, si la hay, la expansión de diagnósticos que sigue (columna y filtro).
struct Paso {
  const char* consulta;
  std::size_t vecesCodigo;
  const char* dxColumna;  // nullptr: sin expansión
  const char* dxFiltroCol;
  const char* dxFiltroVal;
};

// Las sentencias de un paciente en el orden en que las mandan obtenerExpediente (los datos
// generales y luego registrosDelPaciente) y obtenerCaja. Es la única
// lista: si los documentos cambian, cambia aquí (bench_exportar.py la compara con la bitácora).
const Paso kPasos[] = {
    {"obtenerDatosPaciente", 1, nullptr, "", ""},
    {"obtenerNotasAdicionales", 1, nullptr, "", ""},
    {"obtenerRecetas", 1, nullptr, "", ""},
    {"obtenerRegistrosCrecimiento", 1, nullptr, "", ""},
    {"obtenerNotasEvolucion", 1, "Diagnósticos", "", ""},
    {"obtenerAnalisisClinicos", 1, nullptr, "", ""},
    {"obtenerEstudiosGabinete", 1, nullptr, "", ""},
    {"obtenerRegistrosPrenatal", 1, "Diagnósticos", "", ""},
    {"obtenerVacunas", 2, nullptr, "", ""},
    {"obtenerImagenes", 1, nullptr, "", ""},
    {"obtenerDocumentos", 1, nullptr, "", ""},
    {"obtenerEnlaces", 1, nullptr, "", ""},
    {"obtenerFormatos", 1, nullptr, "", ""},
    {"obtenerHistoriasClinicas", 1, "Respuesta", "_tipo_respuesta", "X"},
    {"obtenerCargosGenerales", 1, nullptr, "", ""},
    {"obtenerCargos", 1, nullptr, "", ""},
    {"obtenerAbonos", 1, nullptr, "", ""},
    {"obtenerCotizaciones", 1, nullptr, "", ""},
};
const std::size_t kNumPasos = sizeof(kPasos) / sizeof(kPasos[0]);

struct Paciente {
  std::string codigo;
  std::string nombre;
};

// Una pasada de consultas: segundos por paso (la consulta y su expansión por separado).
struct MedidaConsultas {
  double segundos = 0;
  double cpu = 0;  // segundos de CPU del proceso (usuario y sistema)
  std::size_t filas = 0;
  std::vector<double> porConsulta = std::vector<double>(kNumPasos, 0.0);
  std::vector<double> porExpansion = std::vector<double>(kNumPasos, 0.0);
};

// Una pasada completa: segundos de los dos documentos y cifras de los expedientes escritos.
struct MedidaCompleto {
  double segundos = 0;
  double cpu = 0;
  std::size_t expedientes = 0;
  std::size_t paginas = 0;
  std::uintmax_t bytes = 0;
  double maxBytesPagina = 0;
  std::string codigoMax;  // paciente del expediente con más bytes por página
  double sumaBytesPagina = 0;
};

// Páginas y bytes de un PDF escrito.
struct InfoPdf {
  std::size_t paginas = 0;
  std::uintmax_t bytes = 0;
};

// Segundos de CPU que lleva el proceso.
double cpuProceso() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double segundosDesde(Reloj::time_point t0) {
  return std::chrono::duration<double>(Reloj::now() - t0).count();
}

std::size_t contar(std::string_view texto, std::string_view patron) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(patron); p != std::string_view::npos;
       p = texto.find(patron, p + patron.size()))
    ++n;
  return n;
}

// Las páginas de un PDF del escritor del proyecto: el /Count del árbol de páginas, que debe
// coincidir con los objetos de página; error si falta o no coincide.
Resultado<InfoPdf> examinarPdf(const std::string& ruta) {
  Resultado<std::string> datos = leerArchivoCompleto(ruta);
  if (!datos) return datos.error();
  const std::string& t = datos.valor();
  const std::string_view marca = "<</Type /Pages /Count ";
  if (contar(t, marca) != 1) return Error{ruta + ": sin un único árbol de páginas"};
  std::size_t p = t.find(marca) + marca.size();
  std::size_t paginas = 0;
  bool hayDigitos = false;
  for (; p < t.size() && t[p] >= '0' && t[p] <= '9'; ++p) {
    paginas = paginas * 10 + static_cast<std::size_t>(t[p] - '0');
    hayDigitos = true;
  }
  if (!hayDigitos || paginas == 0) return Error{ruta + ": /Count sin páginas"};
  std::size_t objetos = contar(t, "<</Type /Page /Parent ");
  if (objetos != paginas) {
    return Error{ruta + ": /Count " + std::to_string(paginas) + " pero " + std::to_string(objetos) +
                 " objetos de página"};
  }
  return InfoPdf{paginas, t.size()};
}

// Las sentencias de kPasos para el paciente, con ejecutarQuery y todas sus filas; la expansión de
// diagnósticos es la misma función que usan los documentos.
void consultasPaciente(ConexionDB& db, const std::string& codigo, MedidaConsultas& m) {
  for (std::size_t i = 0; i < kNumPasos; ++i) {
    const Paso& paso = kPasos[i];
    std::vector<ArgumentoSQL> args(paso.vecesCodigo, codigo);
    auto t0 = Reloj::now();
    ResultadoConsulta rc = ejecutarQuery(db, textoQuery(paso.consulta), args);
    auto t1 = Reloj::now();
    m.porConsulta[i] += std::chrono::duration<double>(t1 - t0).count();
    m.filas += rc.rows.size();
    if (paso.dxColumna) {
      if (Estado e =
              expandirDiagnosticos(db, rc.rows, paso.dxColumna, paso.dxFiltroCol, paso.dxFiltroVal);
          !e) {
        std::fprintf(stderr, "%s\n", e.mensaje().c_str());
        std::exit(1);
      }
      m.porExpansion[i] += segundosDesde(t1);
    }
  }
}

MedidaConsultas pasadaConsultas(ConexionDB& db, const std::vector<Paciente>& pacientes) {
  MedidaConsultas m;
  for (const Paciente& p : pacientes) {
    auto t0 = Reloj::now();
    double c0 = cpuProceso();
    consultasPaciente(db, p.codigo, m);
    m.cpu += cpuProceso() - c0;
    m.segundos += segundosDesde(t0);
  }
  return m;
}

// Los dos documentos de cada paciente en carpeta; tras medir cada uno, examina su expediente y
// borra ambos. Una falla al examinar termina el programa.
MedidaCompleto pasadaCompleta(ConexionDB& db, const std::vector<Paciente>& pacientes,
                              const std::string& base, const std::string& carpeta) {
  ConfigPDF cfg;
  cfg.FontDir = DIR_FUENTE;
  const ContextoExportacion ctx{
      db, carpeta, cfg, Empresa{"Tembrel - " + base, "", ""}, ConjuntoModulos{}, {}, 1};
  MedidaCompleto m;
  for (const Paciente& p : pacientes) {
    auto t0 = Reloj::now();
    double c0 = cpuProceso();
    Estado e = exportarExpedientePaciente(ctx, p.codigo, p.nombre, carpeta);
    if (e) e = exportarCajaPaciente(ctx, p.codigo, p.nombre, carpeta);
    if (!e) {
      std::fprintf(stderr, "%s\n", e.mensaje().c_str());
      std::exit(1);
    }
    m.cpu += cpuProceso() - c0;
    m.segundos += segundosDesde(t0);

    const std::string expediente = rutaExpediente(carpeta, p.codigo);
    Resultado<InfoPdf> info = examinarPdf(expediente);
    if (!info) {
      std::fprintf(stderr, "%s\n", info.mensaje().c_str());
      std::exit(1);
    }
    const InfoPdf& i = info.valor();
    double porPagina = static_cast<double>(i.bytes) / static_cast<double>(i.paginas);
    m.expedientes++;
    m.paginas += i.paginas;
    m.bytes += i.bytes;
    m.sumaBytesPagina += porPagina;
    if (porPagina > m.maxBytesPagina) {
      m.maxBytesPagina = porPagina;
      m.codigoMax = p.codigo;
    }
    (void)unlink(expediente.c_str());
    (void)unlink(rutaCaja(carpeta, p.codigo).c_str());
  }
  return m;
}

// Los pacientes de obtenerListaPacientes, a lo más limite (0: todos).
std::vector<Paciente> listaPacientes(ConexionDB& db, std::size_t limite) {
  ResultadoConsulta rc = ejecutarQuery(db, textoQuery("obtenerListaPacientes"));
  std::vector<Paciente> lista;
  for (const Fila& f : rc.rows) {
    if (limite && lista.size() == limite) break;
    lista.push_back({celdaDe(f, "_codigo"), celdaDe(f, "Paciente")});
  }
  return lista;
}

int modoPaginas(int argc, char** argv) {
  int fallas = 0;
  for (int i = 2; i < argc; ++i) {
    Resultado<InfoPdf> info = examinarPdf(argv[i]);
    if (!info) {
      std::fprintf(stderr, "%s\n", info.mensaje().c_str());
      fallas++;
      continue;
    }
    std::printf("%zu\t%ju\t%s\n", info.valor().paginas, info.valor().bytes, argv[i]);
  }
  return fallas ? 1 : 0;
}

// Una pasada de consultas con la bitácora en ruta y la misma marca por paciente que la exportación.
void modoBitacora(ConexionDB& db, const std::vector<Paciente>& pacientes, const std::string& ruta) {
  iniciarLog(ruta);
  MedidaConsultas m;
  for (std::size_t i = 0; i < pacientes.size(); ++i) {
    logInfo(formatear("[%zu/%zu] %s - %s", i + 1, pacientes.size(), pacientes[i].codigo.c_str(),
                      pacientes[i].nombre.c_str()));
    consultasPaciente(db, pacientes[i].codigo, m);
  }
  cerrarLog();
  std::printf("bitácora de %zu paciente(s) en %s\n", pacientes.size(), ruta.c_str());
}

bool esNumero(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

double ms(double segundos, std::size_t n) {
  return 1000.0 * segundos / static_cast<double>(n);
}

void imprimir(const std::string& base, std::size_t n, const MedidaConsultas& a,
              const MedidaCompleto& b) {
  const double msA = ms(a.segundos, n), msB = ms(b.segundos, n);
  const double propio = msB - msA;
  const double pct = 100.0 * propio / msB;
  const double porSegundo = static_cast<double>(n) / b.segundos;
  const double media = b.sumaBytesPagina / static_cast<double>(b.expedientes);
  std::printf("%s: %zu pacientes, %.1f filas por paciente\n", base.c_str(), n,
              static_cast<double>(a.filas) / static_cast<double>(n));
  std::printf("  consultas  %8.3f ms/paciente\n", msA);
  std::printf("  completo   %8.3f ms/paciente  (%.0f pacientes/s)\n", msB, porSegundo);
  std::printf("  trabajo propio %8.3f ms/paciente  (%.1f %% de completo)\n", propio, pct);
  // En CPU del proceso el trabajo propio no incluye las esperas al servidor, que cambian con la
  // carga de la máquina entre pasadas.
  const double cpuPropio = ms(b.cpu, n) - ms(a.cpu, n);
  const double cpuPct = 100.0 * cpuPropio / msB;
  std::printf(
      "  CPU del proceso: consultas %.3f, completo %.3f ms/paciente; trabajo propio en CPU %.3f "
      "ms/paciente (%.1f %% de completo)\n",
      ms(a.cpu, n), ms(b.cpu, n), cpuPropio, cpuPct);
  std::printf(
      "  expedientes: %.2f páginas en promedio, bytes/página máx %.0f (paciente %s), "
      "media %.0f\n",
      static_cast<double>(b.paginas) / static_cast<double>(b.expedientes), b.maxBytesPagina,
      b.codigoMax.c_str(), media);
  std::printf("  consultas por sentencia (ms/paciente, mejor pasada):\n");
  for (std::size_t i = 0; i < kNumPasos; ++i) {
    std::printf("    %-28s %7.3f  %4.1f %%\n", kPasos[i].consulta, ms(a.porConsulta[i], n),
                100.0 * a.porConsulta[i] / a.segundos);
    if (kPasos[i].dxColumna) {
      std::printf("      + diagnósticos             %7.3f  %4.1f %%\n", ms(a.porExpansion[i], n),
                  100.0 * a.porExpansion[i] / a.segundos);
    }
  }
  // Una línea clave=valor para bench_exportar.py.
  std::printf(
      "resumen: pacientes=%zu consultas_ms=%.4f completo_ms=%.4f propio_ms=%.4f propio_pct=%.2f "
      "pacientes_s=%.1f paginas=%zu bytes_pagina_max=%.0f bytes_pagina_media=%.0f "
      "cpu_propio_ms=%.4f cpu_propio_pct=%.2f\n",
      n, msA, msB, propio, pct, porSegundo, b.paginas, b.maxBytesPagina, media, cpuPropio, cpuPct);
}

// Carpeta de trabajo temporal con exportaciones/ (una falla fatal deja ahí el estatus).
std::string carpetaDeTrabajo() {
  char plantilla[] = "/tmp/expedientes-bench-XXXXXX";
  if (!mkdtemp(plantilla)) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  std::string dir = plantilla;
  Estado e = crearCarpetas(dir + "/exportaciones/documentos");
  if (!e || chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "carpeta de trabajo %s: %s\n", dir.c_str(), e.mensaje().c_str());
    std::exit(1);
  }
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--paginas") return modoPaginas(argc, argv);
  std::string base, bitacora;
  std::size_t limite = 0;
  bool usoValido = true;
  for (int i = 1; i < argc && usoValido; ++i) {
    std::string_view a = argv[i];
    if (a == "--bitacora" && i + 1 < argc)
      bitacora = argv[++i];
    else if (base.empty() && !a.starts_with("-"))
      base = a;
    else if (!base.empty() && limite == 0 && esNumero(a))
      limite = std::strtoull(argv[i], nullptr, 10);
    else
      usoValido = false;
  }
  if (base.empty() || !usoValido) {
    std::fprintf(stderr,
                 "uso: %s <base> [límite] [--bitacora <ruta>]\n"
                 "     %s --paginas <pdf> [<pdf> ...]\n",
                 argv[0], argv[0]);
    return 2;
  }
  initQueries();
  aplicarCentral("CENTRAL");
  ConexionDB db = conectarBench(base);
  const std::vector<Paciente> pacientes = listaPacientes(db, limite);
  if (pacientes.empty()) {
    std::fprintf(stderr, "%s: sin pacientes\n", base.c_str());
    return 1;
  }
  if (!bitacora.empty()) {
    modoBitacora(db, pacientes, bitacora);
    return 0;
  }

  const std::string trabajo = carpetaDeTrabajo();
  const std::string carpeta = "exportaciones/documentos";
  MedidaConsultas mejorA;
  MedidaCompleto mejorB;
  for (int ronda = 0; ronda < 2; ++ronda) {
    MedidaConsultas a = pasadaConsultas(db, pacientes);
    if (ronda == 0 || a.segundos < mejorA.segundos) mejorA = a;
    MedidaCompleto b = pasadaCompleta(db, pacientes, base, carpeta);
    if (ronda == 0 || b.segundos < mejorB.segundos) mejorB = b;
  }
  if (chdir("/") != 0 || !eliminarTodo(trabajo))
    std::fprintf(stderr, "no se pudo borrar %s\n", trabajo.c_str());
  imprimir(base, pacientes.size(), mejorA, mejorB);
  return 0;
}

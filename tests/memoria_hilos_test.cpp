// Vigilante de memoria: decisión del límite, marcas del temporizador, lectura de statm y pico.
#include "run/memoria.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"
#include "run/bitacora.h"
#include "run/estatus.h"
#include "util/archivo_temporal.h"
#include "util/descriptor_archivo.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMB = 1048576;

std::string cancelacion(const std::string& usados, const std::string& limite) {
  return "exportación cancelada: memoria del proceso (" + usados + " MB) superó el límite de " +
         limite + " MB";
}

// VmRSS de /proc/self/status en bytes.
std::uint64_t vmRSS() {
  std::stringstream ss(leerArchivo("/proc/self/status"));
  std::string l;
  while (std::getline(ss, l))
    if (l.rfind("VmRSS:", 0) == 0) return std::stoull(l.substr(6)) * 1024;
  return 0;
}

// Hilos del proceso llamados nombre, según /proc/self/task/<tid>/comm.
std::size_t hilosLlamados(const std::string& nombre) {
  std::size_t n = 0;
  for (const auto& t : fs::directory_iterator("/proc/self/task"))
    n += leerArchivo(t.path().string() + "/comm") == nombre + "\n";
  return n;
}

// Primer registro de una exportación en curso.
Estatus registroEnCurso() {
  Estatus e;
  e.DB = "clinica";
  e.Estatus = EstadoExportacion::EnProceso;
  e.Mensaje = "Iniciando";
  return e;
}

// Espera a que el vigilante tome una muestra nueva (pone el pico en 0 y espera que suba).
bool esperarMuestra() {
  picoRAMBytes = 0;
  return esperarHasta([] { return picoRAMBytes.load() > 0; });
}

}  // namespace

TEST(Memoria, ExcesoSoloCuandoLaMuestraPasaDelLimite) {
  struct Caso {
    std::uint64_t muestra;
    std::int64_t limiteMB;
    std::optional<std::string> mensaje;
  } casos[] = {
      {1024 * kMB, 1024, std::nullopt},  // igual pasa
      {1024 * kMB + 1, 1024, cancelacion("1024", "1024")},
      {1025 * kMB - 1, 1024, cancelacion("1024", "1024")},
      {1025 * kMB, 1024, cancelacion("1025", "1024")},
      {1153433600, 1024, cancelacion("1100", "1024")},
      {2 * kMB, 1, cancelacion("2", "1")},
      {std::numeric_limits<std::uint64_t>::max(), 0, std::nullopt},  // sin límite
      {std::numeric_limits<std::uint64_t>::max(), -5, std::nullopt},
      // Un límite que en bytes no cabe en 64 bits no se alcanza.
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::max(),
       std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), 1, cancelacion("17592186044415", "1")},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(excesoDeMemoria(c.muestra, c.limiteMB), c.mensaje)
        << c.muestra << " con límite " << c.limiteMB;
  }
}

TEST(Memoria, MarcasVencidasNoSeAcumulan) {
  using std::chrono::milliseconds;
  const std::chrono::steady_clock::time_point t0{};
  struct Caso {
    int programado, ahora, siguiente;  // en ms desde t0
  } casos[] = {
      {500, 520, 1000},                      // revisión breve: la marca siguiente de la rejilla
      {500, 999, 1000},  {500, 1000, 1000},  // vence justo al terminar: se atiende ya
      {500, 1300, 1000},                     // una vencida: espera y se atiende ya
      {500, 2300, 2000},                     // tres vencidas: solo una espera
      {500, 2500, 2500},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(siguienteMarca(t0 + milliseconds(c.programado), t0 + milliseconds(c.ahora)),
              t0 + milliseconds(c.siguiente))
        << c.programado << " " << c.ahora;
  }
}

TEST(Memoria, ResidenteDeStatm) {
  struct Caso {
    std::string texto;
    std::optional<std::uint64_t> bytes;
  } casos[] = {
      {"2557 1024 512 10 0 300 0\n", 1024 * 4096},
      {"1 0 0 0 0 0 0\n", 0},
      {"18446744073709551615 3\n", 3 * 4096},
      {"2557", std::nullopt},
      {"2557 ", std::nullopt},
      {"", std::nullopt},
      {"x 12", std::nullopt},
      {"12 99999999999999999999999 1", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(residenteDeStatm(c.texto, 4096), c.bytes) << c.texto;
}

TEST(Memoria, MuestraDelConjuntoResidenteYPico) {
  picoRAMBytes = 0;
  std::uint64_t muestra = muestrearRAM();
  std::uint64_t rss = vmRSS();
  EXPECT_GT(muestra, 0u);
  // Dos lecturas del mismo conjunto residente, una tras otra.
  EXPECT_LT(muestra > rss ? muestra - rss : rss - muestra, 8 * kMB) << muestra << " " << rss;
  EXPECT_EQ(picoRAMBytes.load(), muestra);
  // Un pico mayor no baja.
  picoRAMBytes = std::uint64_t{1} << 50;
  (void)muestrearRAM();
  EXPECT_EQ(picoRAMBytes.load(), std::uint64_t{1} << 50);
  picoRAMBytes = 0;
}

TEST(Memoria, AlSoltarElVigilanteSuHiloTermina) {
  ASSERT_EQ(hilosLlamados(kNombreHiloVigilante), 0u);
  {
    Resultado<std::jthread> vigilante = iniciarVigilanteMemoria(0);
    ASSERT_TRUE(vigilante);
    EXPECT_EQ(hilosLlamados(kNombreHiloVigilante), 1u);
  }
  // El hilo ya terminó; el sistema lo quita de la lista al acabar de salir.
  EXPECT_TRUE(esperarHasta([] { return hilosLlamados(kNombreHiloVigilante) == 0; }));
}

TEST(Memoria, VigilanteCancelaLaCorridaMientrasElFlujoPrincipalEscribeEstatusBitacoraYReportes) {
  // Tras la cancelación el flujo principal no deja temporales ni escribe en la bitácora: se repite
  // porque el cruce de los dos hilos cambia en cada corrida.
  for (int corrida = 0; corrida < 3; ++corrida) {
    CarpetaDeTrabajo trabajo;
    fs::create_directories("exportaciones");
    EXPECT_EXIT(
        {
          guardarEstatus(registroEnCurso());
          iniciarLog(kRutaBitacora);
          // Con 1 MB de límite la primera muestra ya lo pasa.
          Resultado<std::jthread> vigilante = iniciarVigilanteMemoria(1);
          for (int i = 0;; i = (i + 1) % 100) {
            actualizarEstatus([i] { estatus.Progreso = i; });
            logInfo("paso");
            Resultado<ArchivoTemporal> t =
                ArchivoTemporal::crear("exportaciones/reporte.pdf", 0640);
            if (!t) logFatal(t.mensaje());
            (void)escribirTodoEnFd(t.valor().fd(), "%PDF", "reporte.pdf");
            if (Estado e = t.valor().confirmar("exportaciones/reporte.pdf", 0640); !e)
              logFatal(e.mensaje());
          }
        },
        ::testing::ExitedWithCode(1),
        "exportación cancelada: memoria del proceso \\([0-9]+ MB\\) "
        "superó el límite de 1 MB\n$");
    auto j = nlohmann::json::parse(leerArchivo("exportaciones/estatus.json"));
    EXPECT_EQ(j["estatus"], "ERROR");
    EXPECT_EQ(
        j["mensaje"].get<std::string>().rfind("exportación cancelada: memoria del proceso (", 0),
        0u)
        << j.dump();
    const std::string bitacora = leerArchivo(kRutaBitacora);
    const std::size_t ultima = bitacora.rfind('\n', bitacora.size() - 2);
    EXPECT_NE(bitacora.find("] ERROR exportación cancelada: memoria del proceso (", ultima),
              std::string::npos)
        << "la última línea es la del error: " << bitacora.substr(ultima);
    for (const auto& e : fs::directory_iterator("exportaciones"))
      EXPECT_NE(e.path().filename().string().rfind(".reporte.pdf", 0), 0u) << e.path();
  }
}

TEST(Memoria, VigilanteNoCancelaUnaCorridaCompletada) {
  CarpetaDeTrabajo trabajo;
  fs::create_directories("exportaciones");
  EXPECT_EXIT(
      {
        guardarEstatus(registroEnCurso());
        completarEstatus([] {
          estatus.Estatus = EstadoExportacion::Completado;
          estatus.Mensaje = "Exportación completada";
        });
        {
          Resultado<std::jthread> vigilante = iniciarVigilanteMemoria(1);
          // Tras la segunda muestra, la revisión de la primera ya pasó por el límite.
          if (!esperarMuestra() || !esperarMuestra()) std::_Exit(3);
        }
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "^$");
  auto j = nlohmann::json::parse(leerArchivo("exportaciones/estatus.json"));
  EXPECT_EQ(j["estatus"], "COMPLETADO");
  EXPECT_EQ(j["mensaje"], "Exportación completada");
}

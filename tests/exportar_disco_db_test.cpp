// Exportaciones que se miran desde fuera: disco lleno y lecturas del estatus mientras corre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "ayuda/base_prueba.h"
#include "ayuda/bloqueo_tablas.h"
#include "ayuda/montaje.h"
#include "ayuda/patron.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"

namespace fs = std::filesystem;

namespace {

const char* const kBase = "prueba_disco_exp";

class ExportacionObservada : public ::testing::Test {
 protected:
  // Una clínica con bastantes pacientes para que el reporte de pacientes ocupe varias páginas.
  static void SetUpTestSuite() {
    crearClinicaPrueba(kBase);
    ConexionDB db = conectarPrueba(kBase);
    sqlPrueba(db, "INSERT INTO MEDICOS (CODIGOMEDICO, NOMBRE) VALUES (1, 'Ana')");
    sqlPrueba(db, "INSERT INTO CLINICA (CODIGOCLINICA, NOMBRECLINICA) VALUES (1, 'Matriz')");
    sqlPrueba(db,
              "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, APELLIDO_MATERNO) "
              "SELECT seq, CONCAT('Paciente ', seq), 'Hernández', 'Núñez' FROM seq_1_to_3000");
  }
  static void TearDownTestSuite() { borrarBasePrueba(kBase); }

  // Carpeta de trabajo en trabajo, con fuentes y configuración.
  void preparar(const std::string& trabajo) {
    fs::create_directories(trabajo);
    fs::create_directory_symlink(dirFuente() + "/assets", trabajo + "/assets");
    escribirArchivo(trabajo + "/config.json", configPrueba(",\"limite_memoria_mb\": 0"));
  }
  CarpetaTemporal dir;
};

// Posición de un mensaje en el orden de la corrida; -1 si no es uno de ellos.
int ordenMensaje(const std::string& m) {
  static const std::vector<std::string> orden = {"Iniciando",
                                                 "Exportando clínica",
                                                 "Exportando médicos",
                                                 "Exportando lista de pacientes",
                                                 "Exportando agenda",
                                                 "Comprimiendo ZIP",
                                                 "Exportación completada"};
  auto it = std::find(orden.begin(), orden.end(), m);
  return it == orden.end() ? -1 : static_cast<int>(it - orden.begin());
}

}  // namespace

TEST_F(ExportacionObservada, DiscoLlenoTerminaEnErrorEscritoYSinPdfTruncado) {
  const std::string trabajo = dir.en("trabajo");
  MontajeTmpfs m(trabajo, 1024);
  if (!m.ok()) GTEST_SKIP() << "no se puede montar tmpfs aquí";
  preparar(trabajo);
  // Se deja poco lugar libre: alcanza para empezar, no para todos los reportes.
  escribirArchivo(trabajo + "/relleno", std::string(1024 * 1024 - 200 * 1024, 'r'));

  SalidaProceso r = ejecutarExportador(
      {"-accion", "exportar", "-db", kBase, "-modulos", "general,agenda", "-password", "pw"},
      trabajo);
  EXPECT_EQ(r.codigo, 1);
  nlohmann::json e = nlohmann::json::parse(leerArchivo(trabajo + "/exportaciones/estatus.json"));
  EXPECT_EQ(e["estatus"], "ERROR") << e.dump();
  const std::string mensaje = e["mensaje"];
  EXPECT_NE(mensaje.find("No space left on device"), std::string::npos) << mensaje;
  EXPECT_NE(r.error.find(mensaje), std::string::npos) << r.error;
  // La línea de error empieza en su propia línea aunque la anterior haya quedado cortada.
  const std::string bitacora = leerArchivo(trabajo + "/exportaciones/exportacion.log");
  ASSERT_FALSE(bitacora.empty());
  const std::size_t inicioUltima = bitacora.rfind('\n', bitacora.size() - 2);
  const std::string ultima =
      bitacora.substr(inicioUltima == std::string::npos ? 0 : inicioUltima + 1);
  EXPECT_TRUE(coincide(ultima, "[####-##-## ##:##:##] ERROR " + mensaje + "\n")) << ultima;

  // Cada PDF que quedó está completo y no quedan temporales.
  int pdfs = 0;
  for (const auto& a : fs::recursive_directory_iterator(trabajo + "/exportaciones")) {
    if (!a.is_regular_file()) continue;
    std::string nombre = a.path().filename().string();
    if (a.path().extension() == ".pdf") {
      ++pdfs;
      SalidaProceso q = ejecutar("/usr/bin/qpdf", {"--check", a.path().string()}, ".");
      EXPECT_EQ(q.codigo, 0) << a.path() << q.salida;
    } else {
      EXPECT_TRUE(nombre == "estatus.json" || nombre == "exportacion.log" ||
                  nombre == ".exportacion.candado" || nombre == ".exportacion.base" ||
                  nombre == ".mantenimiento.candado")
          << "sobra " << a.path();
    }
  }
  EXPECT_GE(pdfs, 1);
}

TEST_F(ExportacionObservada, MilLecturasDelEstatusDuranteLaExportacionNuncaRetroceden) {
  const std::string trabajo = dir.en("trabajo");
  preparar(trabajo);
  // La exportación espera en su primera lectura de pacientes hasta que la prueba suelta la tabla.
  BloqueoTablas bloqueo(kBase, {"PACIENTE"});
  ProcesoEnCurso p(
      {"-accion", "exportar", "-db", kBase, "-modulos", "general,agenda", "-password", "pw"},
      trabajo);
  ASSERT_TRUE(bloqueo.esperarQueAlguienEspere());

  // Las lecturas solo leen: sin la revisión de fugas al salir, cada una arranca más rápido.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanAntes = asan ? asan : "";
  setenv("ASAN_OPTIONS", (asanAntes + ":detect_leaks=0").c_str(), 1);
  int ultimoOrden = -1;
  double ultimoProgreso = 0;
  std::vector<std::string> vistos;
  // Hasta mil lecturas mientras la exportación corre; leer el mismo "COMPLETADO" una vez que
  // terminó ya no prueba nada.
  for (int i = 0; i < 1000 && !(ultimoOrden == 6 && !p.vivo()); ++i) {
    if (i == 20) bloqueo.soltar();  // la exportación sigue mientras se lee
    SalidaProceso s = ejecutarExportador({"-accion", "estatus"}, trabajo);
    ASSERT_EQ(s.codigo, 0) << s.error;
    nlohmann::json e = nlohmann::json::parse(s.salida, nullptr, false);
    ASSERT_FALSE(e.is_discarded()) << "lectura " << i << ": " << s.salida;
    ASSERT_NE(e["estatus"], "ERROR") << e.dump();
    int orden = ordenMensaje(e["mensaje"]);
    ASSERT_GE(orden, 0) << e.dump();
    EXPECT_GE(orden, ultimoOrden) << "lectura " << i << ": " << e.dump();
    EXPECT_GE(e["progreso"].get<double>(), ultimoProgreso) << e.dump();
    EXPECT_EQ(e["estatus"] == "COMPLETADO", orden == 6) << e.dump();
    if (vistos.empty() || vistos.back() != e["mensaje"]) vistos.push_back(e["mensaje"]);
    ultimoOrden = orden;
    ultimoProgreso = e["progreso"];
  }
  setenv("ASAN_OPTIONS", asanAntes.c_str(), 1);
  EXPECT_EQ(p.esperar().codigo, 0);
  EXPECT_EQ(vistos.back(), "Exportación completada");
  EXPECT_GE(vistos.size(), 2u) << "las lecturas no vieron avanzar la exportación";
  EXPECT_EQ(ultimoOrden, 6) << "mil lecturas y la exportación no terminó";
}

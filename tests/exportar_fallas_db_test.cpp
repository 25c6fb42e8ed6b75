// Exportaciones que fallan: estatus "ERROR" con el mensaje exacto, la línea ERROR al final de la
// bitácora, el mismo mensaje como diagnóstico en el error estándar, estado 1 y lo previo intacto.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "ayuda/base_prueba.h"
#include "ayuda/carpeta_trabajo.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/montaje.h"
#include "ayuda/patron.h"
#include "ayuda/proceso.h"

namespace fs = std::filesystem;

namespace {

const char* const kBase = "exportar_fallas";
const char* const kCentral = "exportar_fallas_central";
const std::string kDisponibles = " (disponibles: general, expedientes, agenda, caja, archivos)";
const std::string kYaExiste =
    "ya existe una exportación generada para exportar_fallas; elimínela antes de generar una nueva";

class ExportarFallasDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentral, {kBase});
    ConexionDB db = conectarPrueba(kBase);
    // Cada fila de CLINICA tarda medio segundo: el reporte de la clínica dura más que un periodo
    // del vigilante de memoria.
    sqlPrueba(db, "RENAME TABLE CLINICA TO CLINICA_LENTA");
    sqlPrueba(db, "CREATE VIEW CLINICA AS SELECT * FROM CLINICA_LENTA WHERE SLEEP(0.5) = 0");
  }
  static void TearDownTestSuite() {
    borrarBasePrueba(kBase);
    borrarBasePrueba(kCentral);
  }

  // Carpeta de trabajo con config.json, la carpeta del cliente y lo de una corrida anterior.
  static void preparar(const CarpetaTemporal& dir) {
    prepararCarpetaExportar(
        dir, std::string(",\"central\":\"") + kCentral + "\",\"clientes_dir\":\"clientes\"");
    crearArchivo(dir.en("clientes/exportar_fallas/foto.jpg"), "imagen");
    // Lo que dejó una corrida anterior.
    crearArchivo(dir.en("exportaciones/exportar_fallas/viejo.pdf"), "de antes");
  }

  // Revisa la corrida fallida: patron es el mensaje ('#' un dígito, '*' cualquier texto).
  static void revisarFalla(const CarpetaTemporal& dir, const SalidaProceso& s,
                           const std::string& patron) {
    EXPECT_EQ(s.codigo, 1);
    EXPECT_EQ(s.salida, "");
    nlohmann::json e = estatusJson(dir);
    EXPECT_EQ(e["estatus"], "ERROR");
    std::string mensaje = e["mensaje"];
    EXPECT_TRUE(coincide(mensaje, patron)) << mensaje << "\n  patrón: " << patron;
    EXPECT_EQ(e["db"], kBase);
    EXPECT_EQ(e["fecha_fin"], "");
    EXPECT_EQ(e["progreso"], 0);
    EXPECT_TRUE(esDiagnostico(s.error, mensaje)) << s.error;
    std::vector<std::string> lineas = lineasBitacora(dir);
    ASSERT_FALSE(lineas.empty());
    EXPECT_EQ(lineas.back(), "ERROR " + mensaje);
    EXPECT_EQ(leerArchivo(dir.en("clientes/exportar_fallas/foto.jpg")), "imagen");
  }

  // La carpeta de la corrida anterior sigue igual (la falla fue antes de reemplazarla).
  static void carpetaPreviaIntacta(const CarpetaTemporal& dir) {
    EXPECT_EQ(archivosBajo(dir.en("exportaciones/exportar_fallas")),
              std::vector<std::string>{"viejo.pdf"});
    EXPECT_EQ(leerArchivo(dir.en("exportaciones/exportar_fallas/viejo.pdf")), "de antes");
  }
};

}  // namespace

TEST_F(ExportarFallasDB, TablaDeFallas) {
  const std::string cfgBase = std::string(",\"central\":\"") + kCentral + "\"";
  struct Caso {
    std::string modulos;
    std::function<void(const CarpetaTemporal&)> preparar;
    std::string patron;
    bool antesDeReemplazar;    // la carpeta previa sigue ahí
    std::string archivo = "";  // el de la carpeta de trabajo cuya ruta completa cierra el mensaje
  } casos[] = {
      {"general,foo", nullptr, "módulo inválido: \"foo\"" + kDisponibles, true},
      {"general,", nullptr, "módulo inválido: \"\"" + kDisponibles, true},
      {"agenda, ag\"en\\da ", nullptr, "módulo inválido: \"ag\\\"en\\\\da\"" + kDisponibles, true},
      {"general", [](const CarpetaTemporal& d) { fs::remove(d.en("config.json")); },
       "no se pudo leer config.json: open config.json: No such file or directory", true,
       "config.json"},
      {"general",
       [](const CarpetaTemporal& d) { escribirArchivo(d.en("config.json"), "{\"db\": ["); },
       "error al parsear config.json: *", true, "config.json"},
      // Nada escucha en 127.0.0.2: el servidor de pruebas solo atiende en 127.0.0.1.
      {"general",
       [](const CarpetaTemporal& d) {
         escribirArchivo(d.en("config.json"),
                         R"({"db":{"usuario":"exportador","password":"x","host":"127.0.0.2"}})");
       },
       "error conectando a MySQL: *127.0.0.2*", true},
      {"general",
       [](const CarpetaTemporal& d) {
         escribirArchivo(d.en("config.json"),
                         R"({"db":{"usuario":"exportador","password":"mala","host":"127.0.0.1"}})");
       },
       "error conectando a MySQL: Access denied for user 'exportador'@*", true},
      {"general",
       [](const CarpetaTemporal& d) {
         escribirArchivo(d.en("exportaciones/exportar_fallas.zip"), "zip previo");
       },
       kYaExiste, true, "exportaciones/exportar_fallas.zip"},
      {"general",
       [](const CarpetaTemporal& d) {
         crearArchivo(d.en("exportaciones/exportar_fallas.zip/dentro"), "zip previo");
       },
       kYaExiste, true, "exportaciones/exportar_fallas.zip"},
      // El vigilante cancela durante la consulta lenta de la clínica.
      {"general",
       [cfgBase](const CarpetaTemporal& d) {
         escribirArchivo(d.en("config.json"), configPrueba(cfgBase + ",\"limite_memoria_mb\":1"));
       },
       "exportación cancelada: memoria del proceso (#* MB) superó el límite de 1 MB", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.patron);
    CarpetaTemporal dir;
    preparar(dir);
    if (c.preparar) c.preparar(dir);
    std::string zipPrevio = leerArchivo(dir.en("exportaciones/exportar_fallas.zip"));
    bool zipEraCarpeta = fs::is_directory(dir.en("exportaciones/exportar_fallas.zip"));

    const std::string patron =
        c.archivo.empty() ? c.patron : c.patron + rutaCompletaEn(c.archivo, dir.ruta());
    revisarFalla(dir, correrExportar(dir, kBase, c.modulos, "clave"), patron);
    if (c.antesDeReemplazar) {
      carpetaPreviaIntacta(dir);
      EXPECT_EQ(leerArchivo(dir.en("exportaciones/exportar_fallas.zip")), zipPrevio);
      EXPECT_EQ(fs::is_directory(dir.en("exportaciones/exportar_fallas.zip")), zipEraCarpeta);
    } else {
      EXPECT_FALSE(fs::exists(dir.en("exportaciones/exportar_fallas/viejo.pdf")));
      EXPECT_FALSE(fs::exists(dir.en("exportaciones/exportar_fallas.zip")));
    }
  }
}

TEST_F(ExportarFallasDB, CarpetaDeClienteIlegible) {
  CarpetaTemporal dir;
  preparar(dir);
  ASSERT_EQ(chmod(dir.en("clientes/exportar_fallas").c_str(), 0), 0);
  std::vector<std::string> args = {"-accion",  "exportar", "-db",       kBase,
                                   "-modulos", "archivos", "-password", "clave"};
  SalidaProceso s;
  if (esRoot()) {
    // chmod no le niega nada a root: el binario corre como nobody, dueño de la carpeta de trabajo.
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "como root y sin setpriv";
    ASSERT_EQ(ejecutarShell("chown -R 65534:65534 .", dir.ruta()).codigo, 0);
    args.insert(args.begin(),
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--", EXPORTADOR_BIN});
    s = ejecutar("/usr/bin/setpriv", args, dir.ruta());
  } else {
    s = ejecutarExportador(args, dir.ruta());
  }
  ASSERT_EQ(chmod(dir.en("clientes/exportar_fallas").c_str(), 0755), 0);
  revisarFalla(dir, s,
               "open clientes/exportar_fallas: Permission denied" +
                   rutaCompletaEn("clientes/exportar_fallas", dir.ruta()));
  EXPECT_FALSE(fs::exists(dir.en("exportaciones/exportar_fallas.zip")));
  EXPECT_TRUE(fs::is_empty(dir.en("exportaciones/exportar_fallas")));
}

TEST_F(ExportarFallasDB, CarpetaDeExportacionQueNoSePuedeReemplazar) {
  // La carpeta de la exportación es un sistema de archivos de solo lectura con un archivo dentro.
  CarpetaTemporal dir;
  preparar(dir);
  fs::remove_all(dir.en("exportaciones/exportar_fallas"));
  MontajeTmpfs montaje(dir.en("exportaciones/exportar_fallas"), 64);
  if (!montaje.ok()) GTEST_SKIP() << "no se puede montar tmpfs aquí";
  crearArchivo(dir.en("exportaciones/exportar_fallas/viejo.pdf"), "de antes");
  ASSERT_TRUE(montaje.soloLectura());
  revisarFalla(dir, correrExportar(dir, kBase, "general", "clave"),
               "unlinkat exportaciones/exportar_fallas: Read-only file system" +
                   rutaCompletaEn("exportaciones/exportar_fallas", dir.ruta()));
  carpetaPreviaIntacta(dir);
  EXPECT_FALSE(fs::exists(dir.en("exportaciones/exportar_fallas.zip")));
}

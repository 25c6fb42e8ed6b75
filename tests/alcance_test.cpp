// Alcance sin base de datos: módulos que no la necesitan, archivos del cliente y configuración.
#include "acciones/alcance.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/proceso.h"

namespace {

// Carpeta de trabajo con config.json opcional y la carpeta de clientes "clientes".
struct Trabajo {
  CarpetaTemporal dir;
  void config(const std::string& texto) { escribirArchivo(dir.en("config.json"), texto); }
  // Only the size matters to the tests, so the content is the letter a repeated; 0 bytes still
  // creates an empty file. Parent folders are created first, so a route such as
  // clientes/MIDB/x/y/b needs no setup.
  void archivo(const std::string& ruta, std::size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir.en(ruta)).parent_path());
    escribirArchivo(dir.en(ruta), std::string(bytes, 'a'));
  }
  // The fixed arguments go first and those of the case after them; each call is a separate run of
  // the exporter on this temporary folder.
  SalidaProceso alcance(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-accion", "alcance", "-db", "midb"};
    args.insert(args.end(), extra.begin(), extra.end());
    return ejecutarExportador(args, dir.ruta());
  }
};

// Compared byte by byte, tabs and final newline included. It is also the whole output when no file
// is counted: archivos_total and peso_mb are left out, not written as 0.
const std::string kSoloDB = "{\n\t\"db\": \"midb\"\n}\n";
// Sin servidor en 127.0.0.2: si se intentara conectar, fallaría.
const std::string kConfigSinServidor =
    R"({"db":{"host":"127.0.0.2","password":"x"},"clientes_dir":"clientes"})";

}  // namespace

TEST(Alcance, ModulosSinBaseNoLeenConfiguracion) {
  // Module names match exactly: "Caja" and " caja" do not count as caja, which without config.json
  // ends with code 1.
  for (std::string modulos : {"general", "Caja", " caja", "general,Agenda,otro"}) {
    Trabajo t;  // sin config.json
    SalidaProceso s = t.alcance({"-modulos", modulos});
    EXPECT_EQ(s.codigo, 0) << modulos << s.error;
    EXPECT_EQ(s.salida, kSoloDB) << modulos;
    EXPECT_EQ(s.error, "") << modulos;
  }
}

TEST(Alcance, ArchivosDelClienteSinConectar) {
  struct Caso {
    const char* nombre;
    std::vector<std::pair<std::string, std::size_t>> archivos;
    // peso_mb is bytes / 1048576. 5000 + 242 = 5242 bytes is about 0.004999 MB, and the field is
    // omitted while archivos_total stays; 1048576 + 524288 + 0 = 1572864 bytes gives 1.5, and the
    // empty file still counts among the 3.
    std::string salida;
    std::string error;  // sin carpeta, el aviso con las dos rutas buscadas; la salida no cambia
  } casos[] = {
      {"sin carpeta",
       {{"clientes/otra/a.pdf", 10}},
       kSoloDB,
       "INFO Sin carpeta de archivos del cliente: no existe clientes/midb ni clientes/MIDB; el ZIP "
       "no lleva archivos del cliente\n"},
      {"carpeta vacía", {}, kSoloDB, ""},
      {"menos de 5243 bytes",
       {{"clientes/midb/a", 5000}, {"clientes/midb/sub/b", 242}},
       "{\n\t\"db\": \"midb\",\n\t\"archivos_total\": 2\n}\n",
       ""},
      {"carpeta en mayúsculas",
       {{"clientes/MIDB/a", 1048576}, {"clientes/MIDB/x/y/b", 524288}, {"clientes/MIDB/c", 0}},
       "{\n\t\"db\": \"midb\",\n\t\"archivos_total\": 3,\n\t\"peso_mb\": 1.5\n}\n",
       ""},
  };
  for (const auto& c : casos) {
    Trabajo t;
    t.config(kConfigSinServidor);
    std::filesystem::create_directories(t.dir.en("clientes"));
    // With no files to write, nothing else would create clientes/midb, and the case would get the
    // missing folder notice instead of an empty error output.
    if (std::string(c.nombre) == "carpeta vacía") {
      std::filesystem::create_directories(t.dir.en("clientes/midb"));
    }
    for (const auto& [ruta, bytes] : c.archivos) t.archivo(ruta, bytes);
    SalidaProceso s = t.alcance({"-modulos", "archivos"});
    EXPECT_EQ(s.codigo, 0) << c.nombre << s.error;
    EXPECT_EQ(s.salida, c.salida) << c.nombre;
    EXPECT_EQ(s.error, c.error) << c.nombre;
  }
}

TEST(Alcance, ConfiguracionIlegibleTerminaConUno) {
  struct Caso {
    const char* config;  // nullptr: no hay config.json
    std::string error;
  } casos[] = {
      {nullptr,
       "Error de configuración: no se pudo leer config.json: open config.json: No such file or "
       "directory"},
      {"{\"limite_memoria_mb\": 1.5}", "Error de configuración: error al parsear config.json: "},
      {"[]", "Error de configuración: error al parsear config.json: "},
  };
  for (const auto& c : casos) {
    // archivos needs no database but does need clientes_dir from the configuration, so it must
    // fail just like caja.
    for (std::string modulos : {"archivos", "caja"}) {
      Trabajo t;
      if (c.config) t.config(c.config);
      SalidaProceso s = t.alcance({"-modulos", modulos});
      EXPECT_EQ(s.codigo, 1) << modulos;
      EXPECT_EQ(s.salida, "") << modulos;
      // Only the start is compared, because the parser's own detail follows it; the end is checked
      // separately below.
      EXPECT_EQ(s.error.rfind(c.error, 0), 0u) << s.error;
      const std::string fin = rutaCompletaEn("config.json", t.dir.ruta()) + "\n";
      // The size check comes first because the subtraction is unsigned: a shorter error would wrap
      // around and make compare throw.
      EXPECT_TRUE(s.error.size() > fin.size() &&
                  s.error.compare(s.error.size() - fin.size(), fin.size(), fin) == 0)
          << s.error;
      EXPECT_FALSE(std::filesystem::exists(t.dir.en("exportaciones/estatus.json")));
    }
  }
}

TEST(Alcance, ConexionFallidaTerminaConUno) {
  Trabajo t;
  t.config(kConfigSinServidor);
  // archivos alone would succeed with this configuration; together with caja, the failed
  // connection leaves standard output empty, with no partial result.
  SalidaProceso s = t.alcance({"-modulos", "caja,archivos"});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(s.salida, "");
  EXPECT_EQ(s.error.rfind("Error conectando a la base de datos: error conectando a MySQL: ", 0), 0u)
      << s.error;
}

// The whole text must be one number with at most one sign. 9223372036854775808, one above
// INT64_MAX, gives 0 rather than being clamped, so a 0 result does not tell "0" from invalid text.
TEST(EnteroOCero, SoloEnterosDecimales) {
  struct Caso {
    const char* texto;
    std::int64_t v;
  } casos[] = {{"12", 12},
               {"-3", -3},
               {"+4", 4},
               {"0", 0},
               {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", 0},
               {"1.5", 0},
               {"", 0},
               {" 1", 0},
               {"1 ", 0},
               {"abc", 0},
               {"+-1", 0},
               {"++1", 0}};
  for (const auto& c : casos) EXPECT_EQ(enteroOCero(c.texto), c.v) << c.texto;
}

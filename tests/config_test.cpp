#include "db/config.h"

#include <gtest/gtest.h>

#include "ayuda/proceso.h"

namespace {

struct Esperado {
  std::string usuario = "root", password, host = "localhost", central = "CENTRAL";
  std::int64_t limite = 1024;
  std::string clientes = "../tembrel-back/clientes";
  std::int64_t segundos = 10;
};

}  // namespace

TEST(DecodificarConfig, AceptaVariantesDelArchivo) {
  struct Caso {
    const char* nombre;
    std::string texto;
    Esperado e;
  } casos[] = {
      {"objeto vacío", "{}", {}},
      {"null", "null", {}},
      {"null con blancos", " \n null \n", {}},
      {"solo password", R"({"db":{"password":"s3"}})", {"root", "s3"}},
      {"nulos conservan", R"({"db":null,"central":null,"limite_memoria_mb":null})", {}},
      {"todo",
       R"({"db":{"usuario":"u","password":"p","host":"h","segundos_conexion":3},"central":"C2",
           "limite_memoria_mb":512,"clientes_dir":"/x","otra":[1,2]})",
       {"u", "p", "h", "C2", 512, "/x", 3}},
      {"espera al conectar en sus extremos",
       R"({"db":{"segundos_conexion":1}})",
       {"root", "", "localhost", "CENTRAL", 1024, "../tembrel-back/clientes", 1}},
      {"espera al conectar máxima",
       R"({"db":{"segundos_conexion":3600}})",
       {"root", "", "localhost", "CENTRAL", 1024, "../tembrel-back/clientes", 3600}},
      {"mayúsculas",
       R"({"DB":{"USUARIO":"u2","Host":"h2"},"CENTRAL":"C3"})",
       {"u2", "", "h2", "C3"}},
      {"duplicada gana la última",
       R"({"central":"A","central":"B","Central":"C"})",
       {"root", "", "localhost", "C"}},
      {"db repetido se mezcla", R"({"db":{"usuario":"a"},"db":{"password":"b"}})", {"a", "b"}},
      {"límite máximo",
       R"({"limite_memoria_mb":9223372036854775807})",
       {"root", "", "localhost", "CENTRAL", INT64_MAX}},
      {"límite negativo", R"({"limite_memoria_mb":-5})", {"root", "", "localhost", "CENTRAL", -5}},
  };
  for (const auto& c : casos) {
    auto r = decodificarConfig(c.texto);
    ASSERT_TRUE(r) << c.nombre << ": " << r.mensaje();
    const Config& cfg = r.valor();
    EXPECT_EQ(cfg.DB.Usuario, c.e.usuario) << c.nombre;
    EXPECT_EQ(cfg.DB.Password, c.e.password) << c.nombre;
    EXPECT_EQ(cfg.DB.Host, c.e.host) << c.nombre;
    EXPECT_EQ(cfg.Central, c.e.central) << c.nombre;
    EXPECT_EQ(cfg.LimiteMemoriaMB, c.e.limite) << c.nombre;
    EXPECT_EQ(cfg.ClientesDir, c.e.clientes) << c.nombre;
    EXPECT_EQ(cfg.DB.SegundosConexion, c.e.segundos) << c.nombre;
    EXPECT_EQ(cfg.DB.dsn("x").segundosConexion, c.e.segundos) << c.nombre;
  }
}

TEST(DecodificarConfig, RechazaFormasYTiposIncorrectos) {
  const char* casos[] = {
      "",
      "no es json",
      "{\"db\":",
      "[]",
      "[{}]",
      "\"texto\"",
      "42",
      R"({"limite_memoria_mb":"512"})",
      R"({"limite_memoria_mb":512.5})",
      R"({"limite_memoria_mb":9223372036854775808})",
      R"({"limite_memoria_mb":18446744073709551616})",
      R"({"central":5})",
      R"({"db":"root"})",
      R"({"db":{"password":123}})",
      R"({"clientes_dir":["a"]})",
      R"({"db":{"segundos_conexion":0}})",
      R"({"db":{"segundos_conexion":-1}})",
      R"({"db":{"segundos_conexion":3601}})",
      R"({"db":{"segundos_conexion":"5"}})",
      R"({"db":{"segundos_conexion":1.5}})",
      R"({} {})",
  };
  for (const char* texto : casos) EXPECT_FALSE(decodificarConfig(texto)) << texto;
}

TEST(CargarConfig, ErroresNombranElArchivo) {
  CarpetaTemporal dir;
  auto falta = cargarConfigDe(dir.en("config.json"));
  ASSERT_FALSE(falta);
  EXPECT_EQ(falta.mensaje(), "no se pudo leer " + dir.en("config.json") + ": open " +
                                 dir.en("config.json") + ": No such file or directory");

  auto carpeta = cargarConfigDe(dir.ruta());
  ASSERT_FALSE(carpeta);
  EXPECT_EQ(carpeta.mensaje().rfind("no se pudo leer " + dir.ruta() + ": ", 0), 0u);

  escribirArchivo(dir.en("config.json"), R"({"limite_memoria_mb": 1.5})");
  auto mal = cargarConfigDe(dir.en("config.json"));
  ASSERT_FALSE(mal);
  EXPECT_EQ(mal.mensaje().rfind("error al parsear " + dir.en("config.json") + ": ", 0), 0u);
  EXPECT_NE(mal.mensaje().find("limite_memoria_mb"), std::string::npos) << mal.mensaje();

  escribirArchivo(dir.en("config.json"), R"({"db":{"host":"db.local"}})");
  auto bien = cargarConfigDe(dir.en("config.json"));
  ASSERT_TRUE(bien);
  DsnMySQL dsn = bien.valor().DB.dsn("clínica 'x'");
  EXPECT_EQ(dsn.usuario, "root");
  EXPECT_EQ(dsn.host, "db.local");
  EXPECT_EQ(dsn.puerto, 3306u);
  EXPECT_EQ(dsn.base, "clínica 'x'");
}

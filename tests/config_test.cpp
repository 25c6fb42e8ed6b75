#include "db/config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/proceso.h"

namespace {

struct Esperado {
  std::string usuario = "root", password, host = "localhost", central = "CENTRAL";
  std::int64_t limite = 1024;
  std::string clientes = "../tembrel-back/clientes";
  std::int64_t segundos = 10;
  std::int64_t hilos = 0;
  std::int64_t porLote = 0;
  std::int64_t hilosDibujo = 0;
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
      {"hilos del archivo en sus extremos",
       R"({"hilos_archivo":1})",
       {"root", "", "localhost", "CENTRAL", 1024, "../tembrel-back/clientes", 10, 1}},
      {"hilos del archivo máximos",
       R"({"hilos_archivo":8})",
       {"root", "", "localhost", "CENTRAL", 1024, "../tembrel-back/clientes", 10, 8}},
      {"hilos del archivo nulos conservan", R"({"hilos_archivo":null})", {}},
      {"pacientes por lote en sus extremos",
       R"({"pacientes_por_lote":1})",
       {"root", "", "localhost", "CENTRAL", 1024, "../tembrel-back/clientes", 10, 0, 1}},
      {"pacientes por lote máximos",
       R"({"pacientes_por_lote":1000})",
       {"root", "", "localhost", "CENTRAL", 1024, "../tembrel-back/clientes", 10, 0, 1000}},
      {"hilos de dibujo en sus extremos",
       R"({"hilos_dibujo":1})",
       {"root", "", "localhost", "CENTRAL", 1024, "../tembrel-back/clientes", 10, 0, 0, 1}},
      {"hilos de dibujo máximos, aparte de los del archivo",
       R"({"hilos_dibujo":8,"hilos_archivo":2})",
       {"root", "", "localhost", "CENTRAL", 1024, "../tembrel-back/clientes", 10, 2, 0, 8}},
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
    EXPECT_EQ(cfg.HilosArchivo, c.e.hilos) << c.nombre;
    EXPECT_EQ(cfg.PacientesPorLote, c.e.porLote) << c.nombre;
    EXPECT_EQ(cfg.HilosDibujo, c.e.hilosDibujo) << c.nombre;
  }
}

// Limits are tried one step past what the test above accepts: 3600 seconds pass and 3601 fail,
// 9223372036854775807 passes and 9223372036854775808 fails. 18446744073709551616 is 2 to the 64th,
// which would become 0 if it wrapped in 64 bits. Numbers in quotes are not converted, and a second
// document after the first is an error.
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

  // A folder exists but cannot be read as a file. rfind with position 0 matches at the start or
  // nowhere, so it works as a starts-with test and leaves the rest of the reason open.
  auto carpeta = cargarConfigDe(dir.ruta());
  ASSERT_FALSE(carpeta);
  EXPECT_EQ(carpeta.mensaje().rfind("no se pudo leer " + dir.ruta() + ": ", 0), 0u);

  // 1.5 is valid JSON but not a whole number, so the failure moves from reading to parsing, and
  // the message must name the key as well as the file.
  escribirArchivo(dir.en("config.json"), R"({"limite_memoria_mb": 1.5})");
  auto mal = cargarConfigDe(dir.en("config.json"));
  ASSERT_FALSE(mal);
  EXPECT_EQ(mal.mensaje().rfind("error al parsear " + dir.en("config.json") + ": ", 0), 0u);
  EXPECT_NE(mal.mensaje().find("limite_memoria_mb"), std::string::npos) << mal.mensaje();

  escribirArchivo(dir.en("config.json"), R"({"db":{"host":"db.local"}})");
  auto bien = cargarConfigDe(dir.en("config.json"));
  ASSERT_TRUE(bien);
  // A name with a space, an accent and quotes must reach base unchanged, without quoting or
  // escaping.
  DsnMySQL dsn = bien.valor().DB.dsn("clínica 'x'");
  EXPECT_EQ(dsn.usuario, "root");
  EXPECT_EQ(dsn.host, "db.local");
  EXPECT_EQ(dsn.puerto, 3306u);
  EXPECT_EQ(dsn.base, "clínica 'x'");
}

TEST(DecodificarConfig, PuertoYCifradoDeLaConexion) {
  struct Caso {
    const char* nombre;
    std::string texto;
    std::int64_t puerto;
    ModoTls modo;
    std::string ca{}, certificado{}, clave{}, clavePublica{};
    bool pedirClave = false;
  } casos[] = {
      {"sin claves nuevas", R"({"db":{"host":"h"}})", 3306, ModoTls::Preferido},
      {"nulos conservan", R"({"db":{"puerto":null,"tls":null,"tls_ca":null}})", 3306,
       ModoTls::Preferido},
      {"puerto mínimo", R"({"db":{"puerto":1}})", 1, ModoTls::Preferido},
      {"puerto máximo", R"({"db":{"puerto":65535}})", 65535, ModoTls::Preferido},
      {"desactivado", R"({"db":{"tls":"desactivado"}})", 3306, ModoTls::Desactivado},
      {"requerido con certificado de cliente",
       R"({"db":{"tls":"requerido","tls_certificado":"c.pem","tls_clave":"c.key"}})", 3306,
       ModoTls::Requerido, "", "c.pem", "c.key"},
      {"verificar_ca", R"({"db":{"tls":"verificar_ca","tls_ca":"ca.pem","puerto":3307}})", 3307,
       ModoTls::VerificarCA, "ca.pem"},
      {"verificar_identidad en mayúsculas",
       R"({"DB":{"TLS":"verificar_identidad","Tls_CA":"ca.pem"}})", 3306,
       ModoTls::VerificarIdentidad, "ca.pem"},
      {"clave pública", R"({"db":{"tls":"desactivado","clave_publica_servidor":"rsa.pem"}})", 3306,
       ModoTls::Desactivado, "", "", "", "rsa.pem"},
      {"pedir la clave pública", R"({"db":{"pedir_clave_publica_servidor":true}})", 3306,
       ModoTls::Preferido, "", "", "", "", true},
      {"null conserva el pedido",
       R"({"db":{"pedir_clave_publica_servidor":true},"db":{"pedir_clave_publica_servidor":null}})",
       3306, ModoTls::Preferido, "", "", "", "", true},
      {"false lo quita",
       R"({"db":{"pedir_clave_publica_servidor":true},"db":{"pedir_clave_publica_servidor":false}})",
       3306, ModoTls::Preferido},
      {"la CA llega en otro objeto db", R"({"db":{"tls":"verificar_ca"},"db":{"tls_ca":"x.pem"}})",
       3306, ModoTls::VerificarCA, "x.pem"},
      {"ruta vacía es ausencia", R"({"db":{"tls_certificado":"","tls_clave":""}})", 3306,
       ModoTls::Preferido},
  };
  for (const auto& c : casos) {
    auto r = decodificarConfig(c.texto);
    ASSERT_TRUE(r) << c.nombre << ": " << r.mensaje();
    DsnMySQL d = r.valor().DB.dsn("base");
    EXPECT_EQ(d.puerto, c.puerto) << c.nombre;
    EXPECT_EQ(d.tls, c.modo) << c.nombre;
    EXPECT_EQ(d.tlsCA, c.ca) << c.nombre;
    EXPECT_EQ(d.tlsCertificado, c.certificado) << c.nombre;
    EXPECT_EQ(d.tlsClave, c.clave) << c.nombre;
    EXPECT_EQ(d.clavePublicaServidor, c.clavePublica) << c.nombre;
    EXPECT_EQ(d.pedirClavePublica, c.pedirClave) << c.nombre;
  }
}

TEST(DecodificarConfig, ValoresQueNoSirvenNombranSuClave) {
  const std::string modos =
      "db.tls debe ser \"desactivado\", \"preferido\", \"requerido\", \"verificar_ca\" o "
      "\"verificar_identidad\"";
  struct Caso {
    std::string texto;
    std::string mensaje;  // exacto, o la clave que debe nombrar si empieza por "~"
  } casos[] = {
      {R"({"db":{"puerto":0}})", "db.puerto debe estar entre 1 y 65535"},
      {R"({"db":{"puerto":65536}})", "db.puerto debe estar entre 1 y 65535"},
      {R"({"db":{"puerto":-3306}})", "db.puerto debe estar entre 1 y 65535"},
      {R"({"db":{"puerto":3306.5}})", "~db.puerto"},
      {R"({"db":{"puerto":"3306"}})", "~db.puerto"},
      {R"({"db":{"tls":"obligatorio"}})", modos},
      {R"({"db":{"tls":"REQUERIDO"}})", modos},
      {R"({"db":{"tls":""}})", modos},
      {R"({"db":{"tls":true}})", "~db.tls"},
      {R"({"db":{"tls":"verificar_ca"}})", "db.tls \"verificar_ca\" necesita db.tls_ca"},
      {R"({"db":{"tls":"verificar_identidad","tls_ca":""}})",
       "db.tls \"verificar_identidad\" necesita db.tls_ca"},
      {R"({"db":{"tls_certificado":"c.pem"}})", "db.tls_certificado necesita db.tls_clave"},
      {R"({"db":{"tls_clave":"c.key"}})", "db.tls_clave necesita db.tls_certificado"},
      {R"({"db":{"tls_ca":1}})", "~db.tls_ca"},
      {R"({"db":{"clave_publica_servidor":["a"]}})", "~db.clave_publica_servidor"},
      {R"({"db":{"pedir_clave_publica_servidor":"sí"}})",
       "json: no se puede decodificar string en el campo \"db.pedir_clave_publica_servidor\" de "
       "tipo bool"},
      {R"({"db":{"pedir_clave_publica_servidor":1}})", "~db.pedir_clave_publica_servidor"},
      {R"({"hilos_archivo":-1})", "hilos_archivo debe estar entre 0 y 8"},
      {R"({"hilos_archivo":9})", "hilos_archivo debe estar entre 0 y 8"},
      {R"({"hilos_archivo":"4"})", "~hilos_archivo"},
      {R"({"hilos_archivo":2.5})", "~hilos_archivo"},
      {R"({"pacientes_por_lote":-1})", "pacientes_por_lote debe estar entre 0 y 1000"},
      {R"({"pacientes_por_lote":1001})", "pacientes_por_lote debe estar entre 0 y 1000"},
      {R"({"pacientes_por_lote":"200"})", "~pacientes_por_lote"},
      {R"({"hilos_dibujo":-1})", "hilos_dibujo debe estar entre 0 y 8"},
      {R"({"hilos_dibujo":9})", "hilos_dibujo debe estar entre 0 y 8"},
      {R"({"hilos_dibujo":"4"})", "~hilos_dibujo"},
  };
  for (const auto& c : casos) {
    auto r = decodificarConfig(c.texto);
    ASSERT_FALSE(r) << c.texto;
    if (c.mensaje[0] == '~') {
      EXPECT_NE(r.mensaje().find(c.mensaje.substr(1)), std::string::npos) << r.mensaje();
    } else {
      EXPECT_EQ(r.mensaje(), c.mensaje) << c.texto;
    }
  }
}

TEST(CargarConfig, ArchivosDeTlsQueNoSePuedenLeerNombranSuClave) {
  CarpetaTemporal dir;
  // None of these contents is a real certificate or key, yet the first two cases load: loading
  // checks that the files can be read, not what they hold.
  escribirArchivo(dir.en("ca.pem"), "-----BEGIN CERTIFICATE-----\n");
  escribirArchivo(dir.en("c.pem"), "certificado");
  escribirArchivo(dir.en("c.key"), "clave");
  std::filesystem::create_directory(dir.en("carpeta"));
  const std::string ca = dir.en("ca.pem"), falta = dir.en("falta.pem");
  struct Caso {
    std::string db;
    std::string mensaje;  // vacío: se carga
  } casos[] = {
      {R"("tls":"verificar_ca","tls_ca":")" + ca + "\"", ""},
      {R"("tls_certificado":")" + dir.en("c.pem") + R"(","tls_clave":")" + dir.en("c.key") + "\"",
       ""},
      {R"("tls":"verificar_ca","tls_ca":")" + falta + "\"",
       "no se pudo leer db.tls_ca: open " + falta + ": No such file or directory"},
      {R"("tls_ca":")" + dir.en("carpeta") + "\"", "no se pudo leer db.tls_ca: "},
      {R"("tls_certificado":")" + falta + R"(","tls_clave":")" + dir.en("c.key") + "\"",
       "no se pudo leer db.tls_certificado: open " + falta + ": No such file or directory"},
      {R"("tls_certificado":")" + dir.en("c.pem") + R"(","tls_clave":")" + falta + "\"",
       "no se pudo leer db.tls_clave: open " + falta + ": No such file or directory"},
      {R"("clave_publica_servidor":")" + falta + "\"",
       "no se pudo leer db.clave_publica_servidor: open " + falta + ": No such file or directory"},
  };
  for (const auto& c : casos) {
    escribirArchivo(dir.en("config.json"), "{\"db\":{" + c.db + "}}");
    auto r = cargarConfigDe(dir.en("config.json"));
    if (c.mensaje.empty()) {
      EXPECT_TRUE(r) << c.db << ": " << r.mensaje();
      continue;
    }
    ASSERT_FALSE(r) << c.db;
    // Comparing just the start lets the folder case stop at its colon. That case sets tls_ca
    // without a mode, so the file is checked even when nothing asks to verify with it.
    EXPECT_EQ(r.mensaje().rfind("error en " + dir.en("config.json") + ": " + c.mensaje, 0), 0u)
        << r.mensaje();
  }
}

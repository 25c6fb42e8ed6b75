// exportar y alcance con los servidores con y sin TLS: la línea del cifrado en la bitácora, y las
// fallas de conexión o de configuración que terminan antes de cualquier consulta.
#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/base_prueba.h"
#include "ayuda/carpeta_trabajo.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/patron.h"

namespace fs = std::filesystem;

namespace {

// "db" repetido se mezcla sobre el de configPrueba.
std::string db(const std::string& claves) {
  // The leading comma lets the fragment follow keys already written in the JSON object. For
  // example, claves = "puerto":3308 gives ,"db":{"puerto":3308}, so a case states only the keys it
  // changes.
  return ",\"db\":{" + claves + "}";
}

std::string ruta(const std::string& certificado) {
  // The quotes are part of the result, so callers place it straight after "tls_ca": as a complete
  // JSON string value.
  return "\"" + certificadoPrueba(certificado) + "\"";
}

// Índice de la línea exacta en la bitácora, o -1.
int indiceDe(const std::vector<std::string>& lineas, const std::string& linea) {
  // The whole line must match, including the level and its padding ("INFO  " has two spaces). With
  // repeated lines the first one wins.
  for (std::size_t i = 0; i < lineas.size(); i++)
    if (lineas[i] == linea) return static_cast<int>(i);
  // The two exporting tests use this value in opposite ways: one requires an index of 0 or more,
  // the other expects -1 as proof that no connection was logged.
  return -1;
}

}  // namespace

TEST(ExportarTls, BitacoraDiceElCifradoQueInformaElServidor) {
  // The two cases cover both outcomes of a successful connection: port 3307 negotiates TLS, while
  // port 3308 has none and the configuration adds no "tls" key, so the export still completes and
  // logs "ninguno".
  struct Caso {
    const char* nombre;
    std::string config;
    std::string cifrado;  // patrón de lo que sigue a "Cifrado de la conexión: "
  } casos[] = {
      {"verificar_identidad",
       db(R"("host":"localhost","puerto":3307,"tls":"verificar_identidad",)"
          R"("tls_ca":)" +
          ruta("ca.pem")),
       "TLSv1.#, *"},
      {"preferido sin TLS en el servidor", db(R"("puerto":3308)"), "ninguno"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A new folder per case keeps the status, log and ZIP of one run from satisfying the checks of
    // the next.
    CarpetaTemporal dir;
    prepararCarpetaExportar(dir, c.config);
    SalidaProceso s = correrExportar(dir, kClinicaPrueba, "general", "clave");
    ASSERT_EQ(s.codigo, 0) << s.error;
    EXPECT_EQ(estatusJson(dir)["estatus"], "COMPLETADO");
    std::vector<std::string> lineas = lineasBitacora(dir);
    int conexion = indiceDe(lineas, "INFO  Conexión a la base de datos establecida");
    ASSERT_GE(conexion, 0) << ::testing::PrintToString(lineas);
    // La pregunta a la sesión va por el ejecutor y queda registrada antes de su respuesta.
    ASSERT_GT(lineas.size(), static_cast<std::size_t>(conexion + 2));
    EXPECT_EQ(lineas[conexion + 1],
              "SQL   SHOW SESSION STATUS WHERE Variable_name IN ('Ssl_version', 'Ssl_cipher')");
    const std::string cifrado = lineas[conexion + 2];
    EXPECT_TRUE(coincide(cifrado, "INFO  Cifrado de la conexión: " + c.cifrado)) << cifrado;
    // An answer with a protocol but no cipher would end in the space after the comma, as in
    // "TLSv1.3, ". This rejects it whatever the * in the pattern accepts.
    EXPECT_NE(cifrado.back(), ' ') << "sin nombre del cifrado";
    EXPECT_TRUE(fs::exists(dir.en("exportaciones/clinica_prueba.zip")));
  }
}

TEST(ExportarTls, FallasDeConexionYConfiguracionTerminanAntesDeConsultar) {
  const std::string sinTls = "error conectando a MySQL: el servidor no ofrece TLS";
  // Both actions report the same failure in different shapes: the status message is bare, while
  // standard error adds a prefix naming the stage (connection or configuration) and ends in a
  // newline. Every alcance pattern must keep that final newline, because the loop inserts text
  // just before it.
  struct Caso {
    const char* nombre;
    std::string config;
    std::string exportar;           // patrón del mensaje del estatus
    std::string alcance;            // patrón del error estándar de alcance
    const char* archivo = nullptr;  // el de la carpeta de trabajo cuya ruta completa los cierra
  } casos[] = {
      {"requerido con servidor sin TLS", db(R"("puerto":3308,"tls":"requerido")"), sinTls,
       "Error conectando a la base de datos: " + sinTls + "\n"},
      {"certificado del servidor firmado por otra CA",
       db(R"("host":"localhost","puerto":3307,"tls":"verificar_ca","tls_ca":)" + ruta("ajena.pem")),
       "error conectando a MySQL: el certificado del servidor no verifica con la CA: *",
       "Error conectando a la base de datos: error conectando a MySQL: el certificado del servidor "
       "no verifica con la CA: *\n"},
      {"certificado de otro host",
       db(R"("puerto":3307,"tls":"verificar_identidad","tls_ca":)" + ruta("ca.pem")),
       "error conectando a MySQL: TLS/SSL error: *",
       "Error conectando a la base de datos: error conectando a MySQL: TLS/SSL error: *\n"},
      {"cuenta REQUIRE X509 sin certificado de cliente",
       db(R"("usuario":"exportador_x509","puerto":3307,"tls":"requerido")"),
       "error conectando a MySQL: Access denied for user 'exportador_x509'@*",
       "Error conectando a la base de datos: error conectando a MySQL: Access denied for user "
       "'exportador_x509'@*\n"},
      {"modo desconocido", db(R"("tls":"siempre")"),
       "error al parsear config.json: db.tls debe ser *",
       "Error de configuración: error al parsear config.json: db.tls debe ser *\n"},
      {"puerto fuera de rango", db(R"("puerto":70000)"),
       "error al parsear config.json: db.puerto debe estar entre 1 y 65535",
       "Error de configuración: error al parsear config.json: db.puerto debe estar entre 1 y "
       "65535\n",
       "config.json"},
      {"CA que no existe", db(R"("tls":"verificar_ca","tls_ca":"no_existe.pem")"),
       "error en config.json: no se pudo leer db.tls_ca: open no_existe.pem: No such file or "
       "directory",
       "Error de configuración: error en config.json: no se pudo leer db.tls_ca: open "
       "no_existe.pem: No such file or directory\n",
       "no_existe.pem"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    CarpetaTemporal dir;
    prepararCarpetaExportar(dir, c.config);
    // The temporary folder is known only at run time, so the table names just the file and the
    // path is built here. Cases without a file get an empty suffix, which leaves both patterns as
    // written.
    const std::string sufijo = c.archivo ? rutaCompletaEn(c.archivo, dir.ruta()) : "";
    std::string alcance = c.alcance;
    // With "...65535\n" the suffix goes between the 5 and the newline. The status pattern has no
    // newline, so there the suffix is simply appended.
    alcance.insert(alcance.size() - 1, sufijo);  // antes del salto de línea
    SalidaProceso s = correrExportar(dir, kClinicaPrueba, "general", "clave");
    EXPECT_EQ(s.codigo, 1);
    // The failure shows in the exit code, the status and the log; standard output stays empty.
    EXPECT_EQ(s.salida, "");
    nlohmann::json e = estatusJson(dir);
    EXPECT_EQ(e["estatus"], "ERROR");
    const std::string mensaje = e["mensaje"];
    EXPECT_TRUE(coincide(mensaje, c.exportar + sufijo)) << mensaje;
    std::vector<std::string> lineas = lineasBitacora(dir);
    ASSERT_FALSE(lineas.empty());
    // The log must close with exactly the text saved in the status, so the two cannot drift apart.
    EXPECT_EQ(lineas.back(), "ERROR " + mensaje);
    // Ni una consulta, ni reportes, ni archivo.
    for (const auto& l : lineas) EXPECT_NE(l.rfind("SQL  ", 0), 0u) << l;
    // This also holds for the cases that do reach a server, such as the rejected certificate or
    // account: the line is written only once the connection is accepted.
    EXPECT_EQ(indiceDe(lineas, "INFO  Conexión a la base de datos establecida"), -1);
    EXPECT_FALSE(fs::exists(dir.en("exportaciones/clinica_prueba")));
    EXPECT_FALSE(fs::exists(dir.en("exportaciones/clinica_prueba.zip")));

    // Runs in the same folder, so alcance reads the same config.json that made exportar fail.
    SalidaProceso a = ejecutarExportador(
        {"-accion", "alcance", "-db", kClinicaPrueba, "-modulos", "caja"}, dir.ruta());
    EXPECT_EQ(a.codigo, 1);
    EXPECT_EQ(a.salida, "");
    EXPECT_TRUE(coincide(a.error, alcance)) << a.error;
  }
}

TEST(ExportarTls, AlcanceConCertificadoDeClienteYCuentaX509) {
  CarpetaTemporal dir;
  // The "localhost" host matters: the same port, mode and CA without it is the "certificado de
  // otro host" case that fails above. The client certificate and key are what this account lacked
  // in its failing case.
  escribirArchivo(dir.en("config.json"),
                  configPrueba(db(R"("usuario":"exportador_x509","host":"localhost",)"
                                  R"("puerto":3307,"tls":"verificar_identidad","tls_ca":)" +
                                  ruta("ca.pem") + ",\"tls_certificado\":" + ruta("cliente.pem") +
                                  ",\"tls_clave\":" + ruta("cliente.key"))));
  SalidaProceso a = ejecutarExportador(
      {"-accion", "alcance", "-db", kClinicaPrueba, "-modulos", "general,caja"}, dir.ruta());
  ASSERT_EQ(a.codigo, 0) << a.error;
  EXPECT_EQ(a.error, "");
  // Parsing the whole output also proves that nothing but the JSON document was printed, since
  // extra text would make parse throw.
  nlohmann::json j = nlohmann::json::parse(a.salida);
  EXPECT_EQ(j["db"], kClinicaPrueba);
  // Checked before indexing because operator[] on a non-const json adds a null entry for a missing
  // key instead of failing.
  ASSERT_TRUE(j["alcance"].contains("caja"));
  ASSERT_TRUE(j["alcance"].contains("general"));
  EXPECT_EQ(j["alcance"]["caja"].size(), 3u);
}

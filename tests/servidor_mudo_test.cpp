// Servidores que aceptan y nunca contestan: la espera al conectar termina en error, y una
// exportación colgada se ve desde otros procesos (contraseña oculta, candado). No usan MariaDB.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "ayuda/exportacion_muda.h"
#include "ayuda/patron.h"
#include "db/conexion.h"

namespace fs = std::filesystem;

namespace {

using ExportacionEnCurso = ExportacionMuda;

}  // namespace

TEST(ConectarDB, ServidorQueNoRespondeTerminaEnErrorYNoEnEsperaSinFin) {
  // Declarado antes que el mudo: al salir, el mudo suelta la conexión antes de esperar el hilo.
  std::future<Resultado<ConexionDB>> intento;
  ServidorMudo mudo("127.0.0.3");
  if (!mudo.ok()) GTEST_SKIP() << "no se puede escuchar en 127.0.0.3:3306";
  DsnMySQL dsn{"u", "p", "127.0.0.3", 3306, "clinica"};
  dsn.segundosConexion = 1;
  intento = std::async(std::launch::async, [dsn] { return conectarDB(dsn); });
  // Sin límite de espera la conexión quedaría colgada; el mudo la suelta al destruirse.
  ASSERT_EQ(intento.wait_for(std::chrono::seconds(dsn.segundosConexion * 3)),
            std::future_status::ready);
  auto r = intento.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.mensaje().rfind("error conectando a MySQL: ", 0), 0u) << r.mensaje();
  EXPECT_EQ(mudo.aceptadas(), 1);
}

TEST_F(ExportacionEnCurso, PasswordNoSeVeEnLaListaDeProcesosNiEnLoQueEscribe) {
  // Dos segundos: lo bastante para leer su lista de argumentos mientras espera.
  if (!escuchar("127.0.0.4", 2)) GTEST_SKIP() << "no se puede escuchar en 127.0.0.4:3306";
  const std::string secreto = "s3cr\xc3\xa9to \"comillas\" 'y' $HOME";
  auto p = exportarColgado({"-password=primera_clave", "--password", secreto});
  std::string linea = leerArchivo("/proc/" + std::to_string(p->pid()) + "/cmdline");
  EXPECT_EQ(linea.find("primera_clave"), std::string::npos);
  EXPECT_EQ(linea.find("s3cr"), std::string::npos);
  std::string esperado = std::string("-password=") + std::string(13, 'x') + '\0' + "--password" +
                         '\0' + std::string(secreto.size(), 'x') + '\0';
  EXPECT_NE(linea.find(esperado), std::string::npos) << linea;
  EXPECT_EQ(leerArchivo("/proc/" + std::to_string(p->pid()) + "/environ").find("s3cr"),
            std::string::npos);

  // El servidor no contesta: el límite de conexión termina la exportación en ERROR.
  SalidaProceso r = p->esperar();
  EXPECT_EQ(r.codigo, 1);
  nlohmann::json e = nlohmann::json::parse(estatus());
  EXPECT_EQ(e["estatus"], "ERROR");
  EXPECT_EQ(e["mensaje"].get<std::string>().rfind("error conectando a MySQL: ", 0), 0u)
      << e["mensaje"];
  for (const std::string& texto :
       {r.salida, r.error, estatus(), leerArchivo(ex("exportacion.log"))}) {
    EXPECT_EQ(texto.find("s3cr"), std::string::npos) << texto;
    EXPECT_EQ(texto.find("primera_clave"), std::string::npos) << texto;
  }
}

TEST_F(ExportacionEnCurso, OtraExportacionEnLaMismaCarpetaNoTocaNadaYEliminarEsperaSuTurno) {
  // La espera por omisión: la primera exportación sigue viva hasta el final de la prueba.
  if (!escuchar("127.0.0.5", 10)) GTEST_SKIP() << "no se puede escuchar en 127.0.0.5:3306";
  fs::create_directories(ex("otra"));
  auto a = exportarColgado({"-password", "pw"});
  ASSERT_TRUE(esperarHasta(
      [&] { return leerArchivo(ex("exportacion.log")).find("Iniciando") != std::string::npos; }));
  const std::string estatusA = estatus();
  const std::string logA = leerArchivo(ex("exportacion.log"));
  ASSERT_NE(estatusA.find("EN_PROCESO"), std::string::npos);

  for (const char* db : {"clinica_a", "clinica_b"}) {
    SalidaProceso b = ejecutarExportador(
        {"-accion", "exportar", "-db", db, "-modulos", "general", "-password", "pw"}, dir.ruta());
    EXPECT_EQ(b.codigo, 1) << db;
    EXPECT_TRUE(coincide(b.error,
                         "####/##/## ##:##:## ya hay una exportación en curso en esta carpeta de "
                         "trabajo\n"))
        << b.error;
    EXPECT_EQ(estatus(), estatusA);
    EXPECT_EQ(leerArchivo(ex("exportacion.log")), logA);
  }

  SalidaProceso el = ejecutarExportador({"-accion", "eliminar", "-db", "clinica_a"}, dir.ruta());
  EXPECT_EQ(el.codigo, 1);
  EXPECT_EQ(el.salida, "");
  EXPECT_TRUE(coincide(el.error, "####/##/## ##:##:## la base clinica_a se está exportando*\n"))
      << el.error;
  // las demás acciones siguen
  SalidaProceso otra = ejecutarExportador({"-accion", "eliminar", "-db", "otra"}, dir.ruta());
  EXPECT_EQ(otra.codigo, 0) << otra.error;
  EXPECT_FALSE(fs::exists(ex("otra")));
  SalidaProceso st = ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  EXPECT_EQ(st.codigo, 0);
  EXPECT_NE(st.salida.find("EN_PROCESO"), std::string::npos);
  EXPECT_TRUE(a->vivo());
}

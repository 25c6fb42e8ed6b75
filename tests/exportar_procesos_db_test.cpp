// Una exportación en curso vista desde otros procesos: candado, contraseña oculta, kill -9.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ayuda/base_prueba.h"
#include "ayuda/patron.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"

namespace fs = std::filesystem;

namespace {

// Un servidor en esta dirección acepta y nunca contesta; la exportación espera su límite.
const char* const kIpMuda = "127.0.0.3";

std::string configMuda() {
  return std::string("{\"db\": {\"usuario\": \"u\", \"password\": \"p\", \"host\": \"") + kIpMuda +
         "\"}, \"limite_memoria_mb\": 0}";
}

class ExportacionEnCurso : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory_symlink(dirFuente() + "/assets", dir.en("assets"));
    escribirArchivo(dir.en("config.json"), configMuda());
  }
  std::string ex(const std::string& n) { return dir.en("exportaciones/" + n); }
  std::string estatus() { return leerArchivo(ex("estatus.json")); }
  // Lanza un exportar que queda esperando al servidor mudo.
  std::unique_ptr<ProcesoEnCurso> exportarColgado(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-accion",   "exportar", "-db",
                                     "clinica_a", "-modulos", "general"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto p = std::make_unique<ProcesoEnCurso>(args, dir.ruta());
    EXPECT_TRUE(esperarHasta([&] { return mudo.aceptadas() > 0; })) << "no llegó a conectar";
    return p;
  }
  CarpetaTemporal dir;
  ServidorMudo mudo{kIpMuda};
};

}  // namespace

TEST_F(ExportacionEnCurso, PasswordNoSeVeEnLaListaDeProcesosNiEnLoQueEscribe) {
  if (!mudo.ok()) GTEST_SKIP() << "no se puede escuchar en 127.0.0.3:3306";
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
  if (!mudo.ok()) GTEST_SKIP() << "no se puede escuchar en 127.0.0.3:3306";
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

TEST_F(ExportacionEnCurso, TrasKill9SeEliminaYLaSiguienteExportacionTermina) {
  if (!mudo.ok()) GTEST_SKIP() << "no se puede escuchar en 127.0.0.3:3306";
  const std::string base = "prueba_procesos";
  crearClinicaPrueba(base);
  {
    auto a = exportarColgado({"-password", "pw"});
    a->senal(SIGKILL);
    EXPECT_EQ(a->esperar().codigo, -1);
  }
  ASSERT_NE(estatus().find("EN_PROCESO"), std::string::npos);  // nadie pudo escribir el error

  SalidaProceso el = ejecutarExportador({"-accion", "eliminar", "-db", "clinica_a"}, dir.ruta());
  EXPECT_EQ(el.codigo, 0) << el.error;

  escribirArchivo(dir.en("config.json"), configPrueba(",\"limite_memoria_mb\": 0"));
  SalidaProceso r = ejecutarExportador(
      {"-accion", "exportar", "-db", base, "-modulos", "general", "-password", "pw"}, dir.ruta());
  EXPECT_EQ(r.codigo, 0) << r.error;
  nlohmann::json e = nlohmann::json::parse(estatus());
  EXPECT_EQ(e["estatus"], "COMPLETADO") << e.dump();
  EXPECT_TRUE(fs::exists(ex(base + ".zip")));
  borrarBasePrueba(base);
}

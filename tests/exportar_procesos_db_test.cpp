// Una exportación en curso muerta con kill -9: se elimina y la siguiente termina.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ayuda/base_prueba.h"
#include "ayuda/exportacion_muda.h"

namespace fs = std::filesystem;

namespace {

using ExportacionEnCurso = ExportacionMuda;

}  // namespace

// SIGKILL cannot be caught, so the first process dies without updating its status, which stays at
// EN_PROCESO. The test then checks that this leftover state blocks neither the deletion nor a
// later export of another database.
TEST_F(ExportacionEnCurso, TrasKill9SeEliminaYLaSiguienteExportacionTermina) {
  if (!escuchar("127.0.0.6", 10)) GTEST_SKIP() << "no se puede escuchar en 127.0.0.6:3306";
  const std::string base = "prueba_procesos";
  crearClinicaPrueba(base);
  {
    auto a = exportarColgado({"-password", "pw"});
    a->senal(SIGKILL);
    // Here -1 stands for a process ended by a signal, which has no exit code of its own.
    EXPECT_EQ(a->esperar().codigo, -1);
  }
  ASSERT_NE(estatus().find("EN_PROCESO"), std::string::npos);  // nadie pudo escribir el error

  SalidaProceso el = ejecutarExportador({"-accion", "eliminar", "-db", "clinica_a"}, dir.ruta());
  EXPECT_EQ(el.codigo, 0) << el.error;

  // The next run needs a server that answers, so the ordinary test configuration is written before
  // it starts.
  escribirArchivo(dir.en("config.json"), configPrueba(",\"limite_memoria_mb\": 0"));
  SalidaProceso r = ejecutarExportador(
      {"-accion", "exportar", "-db", base, "-modulos", "general", "-password", "pw"}, dir.ruta());
  EXPECT_EQ(r.codigo, 0) << r.error;
  nlohmann::json e = nlohmann::json::parse(estatus());
  EXPECT_EQ(e["estatus"], "COMPLETADO") << e.dump();
  EXPECT_TRUE(fs::exists(ex(base + ".zip")));
  borrarBasePrueba(base);
}

// Una exportación en curso muerta con kill -9: se elimina y la siguiente termina. Una lanzada con
// SIGHUP y SIGINT ignoradas termina aunque le lleguen.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "ayuda/base_prueba.h"
#include "ayuda/bloqueo_tablas.h"
#include "ayuda/corrida_exportar.h"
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

// Como con nohup (SIGHUP ignorada) o "sh -c 'cmd &'" (SIGINT ignorada): las dos llegan mientras la
// exportación espera una tabla y no la cortan.
TEST(ExportacionConSenalesIgnoradas, LlegaACompletadoAunqueLeLleguenLasSenalesIgnoradas) {
  const std::string base = "prueba_senales_ignoradas";
  crearClinicaPrueba(base);
  {
    ConexionDB db = conectarPrueba(base);
    sqlPrueba(db, "INSERT INTO CLINICA (CODIGOCLINICA, NOMBRECLINICA) VALUES (1, 'Matriz')");
    sqlPrueba(db, "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE) VALUES (1, 'Ana'), (2, 'Luis')");
  }
  CarpetaTemporal dir;
  prepararCarpetaExportar(dir, ",\"limite_memoria_mb\": 0");
  BloqueoTablas bloqueo(base, {"PACIENTE"});
  ProcesoEnCurso p({"-accion", "exportar", "-db", base, "-modulos", "general", "-password", "pw"},
                   dir.ruta(), {SIGHUP, SIGINT});
  ASSERT_TRUE(bloqueo.esperarQueAlguienEspere());
  p.senal(SIGHUP);
  p.senal(SIGINT);
  // Con la tabla tomada no puede terminar por sí misma: si terminara, fue por las señales.
  EXPECT_FALSE(esperarHasta([&] { return !p.vivo(); }, 1));
  bloqueo.soltar();
  SalidaProceso r = p.esperar();
  EXPECT_EQ(r.codigo, 0) << r.error;
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["estatus"], "COMPLETADO") << e.dump();
  for (const std::string& l : lineasBitacora(dir)) EXPECT_NE(l.rfind("ERROR", 0), 0u) << l;
  const std::vector<std::string> entradas =
      entradasZip(dir.en("exportaciones/" + base + ".zip"), "pw");
  EXPECT_NE(std::find(entradas.begin(), entradas.end(), base + "_Registros/Pacientes.pdf"),
            entradas.end());
  borrarBasePrueba(base);
}

// Una exportación que perdió de vista sus candados no se da por completada: mientras no estaban,
// eliminar, estatus u otra exportación pudieron tocar sus archivos.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ayuda/base_prueba.h"
#include "ayuda/bloqueo_tablas.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"

namespace fs = std::filesystem;

TEST(ExportarCandado, SinCandadoNiBaseEnSuRutaLaExportacionTerminaEnError) {
  const std::string base = "prueba_candado_borrado";
  crearClinicaPrueba(base);
  CarpetaTemporal dir;
  fs::create_directory_symlink(dirFuente() + "/assets", dir.en("assets"));
  escribirArchivo(dir.en("config.json"), configPrueba(",\"limite_memoria_mb\": 0"));
  auto ex = [&](const std::string& n) { return dir.en("exportaciones/" + n); };
  {
    // La exportación espera en su primera lectura mientras alguien borra los dos archivos.
    BloqueoTablas bloqueo(base, {"CLINICA"});
    ProcesoEnCurso p({"-accion", "exportar", "-db", base, "-modulos", "general", "-password", "pw"},
                     dir.ruta());
    ASSERT_TRUE(bloqueo.esperarQueAlguienEspere());
    ASSERT_TRUE(fs::remove(ex(".exportacion.candado")));
    ASSERT_TRUE(fs::remove(ex(".exportacion.base")));
    bloqueo.soltar();
    SalidaProceso r = p.esperar();
    EXPECT_EQ(r.codigo, 1) << r.error;
  }
  nlohmann::json e = nlohmann::json::parse(leerArchivo(ex("estatus.json")));
  EXPECT_EQ(e["estatus"], "ERROR") << e.dump();
  EXPECT_EQ(e["mensaje"],
            "se borraron o reemplazaron exportaciones/.exportacion.candado y "
            "exportaciones/.exportacion.base mientras la exportación corría: otra acción pudo "
            "tocar sus archivos (rutas completas: " +
                fs::canonical(dir.ruta()).string() + "/exportaciones/.exportacion.candado y " +
                fs::canonical(dir.ruta()).string() + "/exportaciones/.exportacion.base)");
  EXPECT_FALSE(fs::exists(ex(base + ".zip")));
  borrarBasePrueba(base);
}

#include "acciones/eliminar.h"

#include <vector>

#include "run/archivos_propios.h"
#include "run/candado_exportacion.h"
#include "util/archivos.h"
#include "util/diagnostico.h"
#include "util/json_escritor.h"

SalidaAccion eliminarExportacion(const std::string& dbName) {
  const std::vector<std::string> nombres = {dbName, dbName + ".zip", dbName + "_Registros.zip",
                                            dbName + "_Archivos.zip", dbName + "_registros.zip"};
  SalidaAccion r;
  if (exportacionEnCurso(dbName)) {
    r.codigo = 1;
    r.error =
        lineaDiagnostico("la base " + dbName +
                         " se está exportando; se puede eliminar cuando la exportación termine");
    return r;
  }
  for (const auto& nombre : nombres) {
    std::string ruta = std::string(kDirExportaciones) + "/" + nombre;
    Estado e = eliminarTodo(ruta);
    if (!e) {
      r.codigo = 1;
      r.error = "Error al eliminar " + nombre + ": " + e.mensaje() + "\n";
      return r;
    }
  }
  JsonObjeto o{{"db", dbName}, {"success", true}};
  r.salida = escribirJson(o, false).valor() + "\n";
  return r;
}

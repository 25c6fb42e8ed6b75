#include "acciones/eliminar.h"

#include <vector>

#include "run/estatus.h"
#include "util/archivos.h"
#include "util/json_escritor.h"

SalidaAccion eliminarExportacion(const std::string& dbName) {
  const std::vector<std::string> nombres = {dbName, dbName + ".zip", dbName + "_Registros.zip",
                                            dbName + "_Archivos.zip", dbName + "_registros.zip"};
  SalidaAccion r;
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

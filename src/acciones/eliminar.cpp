#include "acciones/eliminar.h"

#include <vector>

#include "run/archivos_propios.h"
#include "run/candado_exportacion.h"
#include "util/archivo_temporal.h"
#include "util/archivos.h"
#include "util/diagnostico.h"
#include "util/json_escritor.h"

namespace {

std::string enExportaciones(const std::string& nombre) {
  return std::string(kDirExportaciones) + "/" + nombre;
}

// Un "<base>.zip" suelto de nombre parecido (<db>_Registros.zip...) es de esta exportación solo si
// no puede ser el archivo de la base <base>: ni su carpeta de reportes está al lado, ni la
// exporta nadie.
Resultado<bool> esDeOtraBase(const std::string& base) {
  if (existeAlgo(enExportaciones(base))) return true;
  return exportacionEnCurso(base);
}

SalidaAccion falla(const std::string& mensaje) {
  SalidaAccion r;
  r.codigo = 1;
  r.error = lineaDiagnostico(mensaje);
  return r;
}

}  // namespace

SalidaAccion eliminarExportacion(const std::string& dbName) {
  SalidaAccion r;
  // Una exportación que empieza espera a que termine el borrado, y no hay dos borrados a la vez.
  Resultado<DescriptorArchivo> mantenimiento = tomarMantenimiento(kEsperaMantenimiento);
  if (!mantenimiento) return falla(mantenimiento.mensaje());
  Resultado<bool> enCurso = exportacionEnCurso(dbName);
  if (!enCurso) return falla(enCurso.mensaje());
  if (enCurso.valor())
    return falla("la base " + dbName +
                 " se está exportando; se puede eliminar cuando la exportación termine");
  std::vector<std::string> nombres = {dbName, dbName + ".zip"};
  for (const char* sufijo : {"_Registros", "_Archivos", "_registros"}) {
    Resultado<bool> otra = esDeOtraBase(dbName + sufijo);
    if (!otra) return falla(otra.mensaje());
    if (!otra.valor()) nombres.push_back(dbName + sufijo + ".zip");
  }
  for (const auto& nombre : nombres) {
    Estado e = eliminarTodo(enExportaciones(nombre));
    if (!e) {
      r.codigo = 1;
      r.error = "Error al eliminar " + nombre + ": " + e.mensaje() + "\n";
      return r;
    }
  }
  // El archivo a medias de una exportación que murió.
  borrarTemporalesDe(archivoDeExportacion(dbName));
  JsonObjeto o{{"db", dbName}, {"success", true}};
  r.salida = escribirJson(o, false).valor() + "\n";
  return r;
}

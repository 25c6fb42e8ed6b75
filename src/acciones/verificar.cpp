/*
 * Checks the exported ZIP of one base and reports the result as JSON. verificarExportacion first
 * asks whether the base is being exported, then runs verificarZip and passes its report to
 * serializarVerificacion. Refusals go to error with no document, while a finished check always
 * prints one, valid or not.
 */
#include "acciones/verificar.h"

#include <algorithm>

#include "run/archivos_propios.h"
#include "run/candado_exportacion.h"
#include "util/diagnostico.h"
#include "util/json_escritor.h"
#include "zip/generar_zip.h"

std::string serializarVerificacion(const std::string& dbName, const InformeVerificacion& inf) {
  JsonObjeto doc{{"db", dbName},
                 {"entradas", static_cast<std::int64_t>(inf.entradas)},
                 {"correctas", static_cast<std::int64_t>(inf.correctas)}};
  if (inf.totalErrores > 0) {
    // Un archivo muy dañado tiene un error por entrada: se imprimen los primeros y la cuenta.
    doc.emplace_back("total_errores", static_cast<std::int64_t>(inf.totalErrores));
    JsonLista errores;
    // The bound comes from the errors stored, not from totalErrores, which can be larger: with 3
    // stored out of 10 counted, the loop never indexes past the third while total_errores still
    // says 10.
    const std::size_t impresos = std::min(inf.errores.size(), kMaximoErroresImpresos);
    for (std::size_t i = 0; i < impresos; ++i)
      errores.push_back(
          JsonObjeto{{"entrada", inf.errores[i].entrada}, {"motivo", inf.errores[i].motivo}});
    doc.emplace_back("errores", std::move(errores));
  }
  if (!inf.conLista)
    doc.emplace_back("aviso",
                     "el archivo no trae SHA256SUMS.txt: cada entrada se revisó por sí sola, pero "
                     "sin la lista no se puede saber si falta alguna, así que el archivo no es "
                     "válido (uno exportado antes de la lista no se puede probar)");
  doc.emplace_back("valido", inf.valido());
  return escribirJson(doc, true).valor();
}

SalidaAccion verificarExportacion(const std::string& dbName, const std::string& password) {
  SalidaAccion r;
  // El archivo de una exportación en curso todavía no existe o es el de la anterior.
  Resultado<bool> enCurso = exportacionEnCurso(dbName);
  if (!enCurso) {
    r.codigo = 1;
    r.error = lineaDiagnostico(enCurso.mensaje());
    return r;
  }
  if (enCurso.valor()) {
    r.codigo = 1;
    r.error = lineaDiagnostico("la base " + dbName +
                               " se está exportando; se puede verificar cuando la exportación "
                               "termine");
    return r;
  }
  const std::string nombre = dbName + ".zip";
  InformeVerificacion inf =
      verificarZip(archivoDeExportacion(dbName), nombre, password, hilosZipPorOmision());
  r.salida = serializarVerificacion(dbName, inf) + "\n";
  // An invalid file gives code 1 with error empty, so a caller tells it from a refusal by the
  // document in salida.
  r.codigo = inf.valido() ? 0 : 1;
  return r;
}

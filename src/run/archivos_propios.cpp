/*
 * Builds the export paths of a database and recognises the names of the program's own files.
 */
#include "run/archivos_propios.h"

#include <string_view>

namespace {

// Nombre del elemento de una ruta "exportaciones/<nombre>".
std::string_view nombreEn(std::string_view ruta) {
  // Without a slash, npos + 1 wraps to 0 and the whole text is returned.
  return ruta.substr(ruta.find('/') + 1);
}

}  // namespace

std::string carpetaDeExportacion(const std::string& db) {
  return std::string(kDirExportaciones) + "/" + db;
}

std::string archivoDeExportacion(const std::string& db) {
  return carpetaDeExportacion(db) + ".zip";
}

bool esArchivoPropio(const std::string& nombre) {
  for (const char* ruta : {kRutaEstatus, kRutaBitacora, kRutaCandado, kRutaCandadoMantenimiento,
                           kRutaBaseExportada, kRutaBaseTemporal, kRutaReserva}) {
    if (nombre == nombreEn(ruta)) return true;
  }
  // Searching back from position 0 matches only at the start, whatever follows the prefix.
  return nombre.rfind(nombreEn(kPrefijoTemporalEstatus), 0) == 0;
}

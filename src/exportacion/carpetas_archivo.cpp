#include "exportacion/carpetas_archivo.h"

std::vector<CarpetaZip> carpetasDelArchivo(const std::string& db, const std::string& baseDir,
                                           const std::string& rutaCliente) {
  std::vector<CarpetaZip> carpetas = {{baseDir, db + "_Registros"}};
  if (!rutaCliente.empty()) carpetas.push_back({rutaCliente, db + "_Archivos"});
  return carpetas;
}

#include "exportacion/carpetas_archivo.h"

#include <sys/stat.h>

#include "util/texto_unicode.h"

namespace {

bool existe(const std::string& ruta) {
  struct stat st;
  return stat(ruta.c_str(), &st) == 0;
}

std::string unir(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

}  // namespace

std::vector<CarpetaZip> carpetasDelArchivo(const std::string& db, const std::string& baseDir,
                                           const std::string& rutaCliente) {
  std::vector<CarpetaZip> carpetas = {{baseDir, db + "_Registros"}};
  if (!rutaCliente.empty()) carpetas.push_back({rutaCliente, db + "_Archivos"});
  return carpetas;
}

std::string resolverCarpetaCliente(const std::string& clientesDir, const std::string& dbName) {
  std::string ruta = unir(clientesDir, dbName);
  if (existe(ruta)) return ruta;
  ruta = unir(clientesDir, mayusculasUnicode(dbName));
  if (existe(ruta)) return ruta;
  return "";
}

/*
 * Decides which folders go into the export archive and finds the client's own folder on disk by
 * trying the database name as given and then in upper case. An empty path stands for "not found"
 * and makes carpetasDelArchivo leave that folder out.
 */
#include "exportacion/carpetas_archivo.h"

#include <sys/stat.h>

#include "util/texto_unicode.h"

namespace {

// stat follows symbolic links and accepts plain files too; any failure, such as a denied
// permission, counts as not existing.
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

std::vector<std::string> rutasCarpetaCliente(const std::string& clientesDir,
                                             const std::string& dbName) {
  std::vector<std::string> rutas = {unir(clientesDir, dbName)};
  // With "/srv" and "demo" the candidates are "/srv/demo" and "/srv/DEMO"; with "DEMO" both match
  // and only one is kept.
  std::string mayusculas = unir(clientesDir, mayusculasUnicode(dbName));
  if (mayusculas != rutas[0]) rutas.push_back(mayusculas);
  return rutas;
}

std::string resolverCarpetaCliente(const std::string& clientesDir, const std::string& dbName) {
  for (const std::string& ruta : rutasCarpetaCliente(clientesDir, dbName))
    if (existe(ruta)) return ruta;
  return "";
}

std::string avisoSinCarpetaCliente(const std::string& clientesDir, const std::string& dbName) {
  std::vector<std::string> rutas = rutasCarpetaCliente(clientesDir, dbName);
  std::string texto = "Sin carpeta de archivos del cliente: no existe " + rutas[0];
  if (rutas.size() > 1) texto += " ni " + rutas[1];
  return texto + "; el ZIP no lleva archivos del cliente";
}

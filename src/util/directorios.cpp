#include "util/directorios.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace {

using DirPtr = std::unique_ptr<DIR, int (*)(DIR*)>;

std::vector<std::string> entradasOrdenadas(const std::string& dir) {
  std::vector<std::string> nombres;
  DirPtr d(opendir(dir.c_str()), closedir);
  if (!d) return nombres;
  while (dirent* e = readdir(d.get())) {
    std::string n = e->d_name;
    if (n != "." && n != "..") nombres.push_back(std::move(n));
  }
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

void recorrer(const std::string& dir, EstadisticasDir& est) {
  for (const std::string& n : entradasOrdenadas(dir)) {
    std::string ruta = dir + "/" + n;
    struct stat st;
    if (lstat(ruta.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      recorrer(ruta, est);
    } else {
      est.archivos++;
      est.bytes += static_cast<std::uint64_t>(st.st_size);
    }
  }
}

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

EstadisticasDir dirStats(const std::string& raiz) {
  EstadisticasDir est;
  struct stat st;
  if (raiz.empty() || lstat(raiz.c_str(), &st) != 0) return est;
  if (!S_ISDIR(st.st_mode)) {
    // La raíz es un archivo (o un enlace): cuenta como una entrada.
    if (stat(raiz.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      recorrer(raiz, est);
    } else {
      est.archivos = 1;
      est.bytes = static_cast<std::uint64_t>(st.st_size);
    }
    return est;
  }
  recorrer(raiz, est);
  return est;
}

std::string resolverCarpetaCliente(const std::string& clientesDir, const std::string& dbName) {
  std::string ruta = unir(clientesDir, dbName);
  if (existe(ruta)) return ruta;
  std::string mayus = dbName;
  std::transform(mayus.begin(), mayus.end(), mayus.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  ruta = unir(clientesDir, mayus);
  if (existe(ruta)) return ruta;
  return "";
}

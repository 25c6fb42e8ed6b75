#include "util/directorios.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "util/archivos.h"

namespace {

void recorrer(const std::string& dir, EstadisticasDir& est) {
  std::vector<std::string> nombres;
  listarOrdenado(dir, nombres);  // lo que no se puede leer se omite
  for (const std::string& n : nombres) {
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

std::string listarOrdenado(const std::string& ruta, std::vector<std::string>& nombres) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(ruta.c_str()), closedir);
  if (!d) return errorSistema("open", ruta, errno);
  for (;;) {
    errno = 0;
    dirent* e = readdir(d.get());
    if (!e) {
      if (errno != 0) return errorSistema("readdirent", ruta, errno);
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    nombres.emplace_back(e->d_name);
  }
  std::sort(nombres.begin(), nombres.end());
  return "";
}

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

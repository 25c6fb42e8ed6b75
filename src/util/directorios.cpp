#include "util/directorios.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "util/archivo_no_regular.h"
#include "util/archivos.h"
#include "util/texto_unicode.h"

namespace {

// Cada entrada que no es carpeta bajo dir, en profundidad y en orden de bytes, sin seguir enlaces
// a carpetas: alArchivo(ruta, st) con st de lstat. Lo que no se puede leer se omite.
template <class Fn>
void recorrer(const std::string& dir, Fn& alArchivo) {
  std::vector<std::string> nombres;
  listarOrdenado(dir, nombres);
  for (const std::string& n : nombres) {
    std::string ruta = dir + "/" + n;
    struct stat st;
    if (lstat(ruta.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      recorrer(ruta, alArchivo);
    } else {
      alArchivo(ruta, st);
    }
  }
}

// Como recorrer, desde raiz, que puede ser un enlace a una carpeta o una sola entrada.
template <class Fn>
void recorrerRaiz(const std::string& raiz, Fn alArchivo) {
  struct stat st;
  if (raiz.empty() || lstat(raiz.c_str(), &st) != 0) return;
  // Una raíz que es enlace se sigue: a una carpeta se recorre, a un archivo cuenta lo apuntado.
  struct stat destino;
  if (S_ISLNK(st.st_mode) && stat(raiz.c_str(), &destino) == 0) st = destino;
  if (S_ISDIR(st.st_mode)) {
    recorrer(raiz, alArchivo);
    return;
  }
  alArchivo(raiz, st);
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
  recorrerRaiz(raiz, [&](const std::string& ruta, const struct stat& st) {
    if (esEntradaNoRegular(ruta, st)) return;
    est.archivos++;
    est.bytes += static_cast<std::uint64_t>(st.st_size);
  });
  return est;
}

std::vector<std::string> archivosNoRegulares(const std::string& raiz) {
  std::vector<std::string> rutas;
  recorrerRaiz(raiz, [&](const std::string& ruta, const struct stat& st) {
    if (esEntradaNoRegular(ruta, st)) rutas.push_back(ruta);
  });
  return rutas;
}

std::string resolverCarpetaCliente(const std::string& clientesDir, const std::string& dbName) {
  std::string ruta = unir(clientesDir, dbName);
  if (existe(ruta)) return ruta;
  ruta = unir(clientesDir, mayusculasUnicode(dbName));
  if (existe(ruta)) return ruta;
  return "";
}

#include "util/directorios.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "util/archivos.h"
#include "util/recorrido_carpeta.h"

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
  RecorridoCarpeta recorrido(raiz, true);
  PasoRecorrido paso;
  while (recorrido.siguiente(paso)) {
    if (paso.tipo != TipoPaso::archivo) continue;
    est.archivos++;
    est.bytes += paso.bytes;
  }
  return est;
}

std::vector<EntradaOmitida> entradasOmitidas(const std::string& raiz) {
  std::vector<EntradaOmitida> omitidas;
  RecorridoCarpeta recorrido(raiz, true);
  PasoRecorrido paso;
  while (recorrido.siguiente(paso)) {
    switch (paso.tipo) {
      case TipoPaso::noRegular:
        omitidas.push_back({paso.ruta, "no es un archivo regular"});
        break;
      case TipoPaso::enlaceRoto:
        omitidas.push_back({paso.ruta, "enlace roto"});
        break;
      case TipoPaso::ciclo:
        omitidas.push_back({paso.ruta, "enlace a una carpeta de su propia ruta"});
        break;
      case TipoPaso::carpeta:
      case TipoPaso::archivo:
        break;
    }
  }
  return omitidas;
}

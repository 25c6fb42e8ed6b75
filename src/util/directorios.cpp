/*
 * Two independent walks over a tree, both silently skipping what cannot be read: one totals files
 * and bytes, the other collects the entries left out, each with its reason.
 */
#include "util/directorios.h"

#include "util/recorrido_carpeta.h"

EstadisticasDir dirStats(const std::string& raiz) {
  EstadisticasDir est;
  RecorridoCarpeta recorrido(raiz, true);
  PasoRecorrido paso;
  while (recorrido.siguiente(paso)) {
    if (paso.tipo != TipoPaso::archivo) continue;
    // A file reachable by two paths, for instance through a link, counts once per path, since the
    // walk refuses only folders already on the current path.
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

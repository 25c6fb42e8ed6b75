/*
 * Walks a directory tree depth first with an explicit stack, handing out one element per call.
 * siguiente takes the next pending name from the top level, and visitar classifies it and, for a
 * directory, stacks its sorted names. A directory is therefore reported before its contents, and
 * they come out before its next sibling.
 */
#include "zip/recorrido.h"

#include <sys/stat.h>

#include <cerrno>

#include "util/archivo_no_regular.h"
#include "util/archivos.h"
#include "util/directorios.h"

RecorridoCarpeta::RecorridoCarpeta(std::string origen) : origen_(std::move(origen)) {}

bool RecorridoCarpeta::visitar(const std::string& ruta, const std::string& rel,
                               PasoRecorrido& paso) {
  paso.ruta = ruta;
  paso.rel = rel;
  paso.esCarpeta = false;
  paso.noRegular = false;
  paso.error.clear();
  struct stat st;
  // El origen mismo puede ser un enlace a una carpeta (carpeta del cliente en otro disco);
  // dentro del recorrido ningún enlace se sigue como carpeta.
  bool esOrigen = rel.empty();
  if ((esOrigen ? stat(ruta.c_str(), &st) : lstat(ruta.c_str(), &st)) != 0) {
    paso.error = errorSistema(esOrigen ? "stat" : "lstat", ruta, errno);
    // The call still returns true so that the caller receives the step carrying the error; the
    // following call returns false.
    terminado_ = true;
    return true;
  }
  if (!S_ISDIR(st.st_mode)) {
    paso.noRegular = esOrigen ? esModoNoRegular(st.st_mode) : esEntradaNoRegular(ruta, st);
    return true;
  }
  paso.esCarpeta = true;
  Nivel n;
  n.ruta = ruta;
  n.rel = rel;
  paso.error = listarOrdenado(ruta, n.nombres);
  if (!paso.error.empty()) {
    terminado_ = true;
    return true;
  }
  pila_.push_back(std::move(n));
  return true;
}

bool RecorridoCarpeta::siguiente(PasoRecorrido& paso) {
  if (terminado_) return false;
  if (!iniciado_) {
    iniciado_ = true;
    return visitar(origen_, "", paso);
  }
  while (!pila_.empty()) {
    Nivel& n = pila_.back();
    if (n.indice == n.nombres.size()) {
      pila_.pop_back();
      continue;
    }
    // The index advances before visitar runs, because visitar may grow pila_ and leave n dangling.
    // ruta and rel are separate strings for the same reason.
    const std::string& nombre = n.nombres[n.indice++];
    std::string ruta = n.ruta;
    if (ruta.empty() || ruta.back() != '/') ruta += '/';
    ruta += nombre;
    std::string rel = n.rel.empty() ? nombre : n.rel + "/" + nombre;
    return visitar(ruta, rel, paso);
  }
  terminado_ = true;
  return false;
}

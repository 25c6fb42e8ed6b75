/*
 * Walks a tree depth first, one step per call to siguiente, with an explicit stack of open folders
 * instead of recursion. visitar classifies one path and, for a folder, pushes its sorted listing;
 * siguiente takes the next name from the top level and pops that level once exhausted. A folder is
 * therefore reported before its contents, and the stack holds just the chain of folders leading to
 * the current entry, which the cycle check relies on.
 */
#include "util/recorrido_carpeta.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "util/archivo_no_regular.h"
#include "util/descriptor_archivo.h"

namespace {

// Errores de stat que dicen que el destino de un enlace no existe ni puede existir: falta, pasa
// por algo que no es carpeta, es un ciclo de enlaces o su nombre es demasiado largo.
bool esDestinoAusente(int e) {
  return e == ENOENT || e == ENOTDIR || e == ELOOP || e == ENAMETOOLONG;
}

}  // namespace

std::string listarOrdenado(const std::string& ruta, std::vector<std::string>& nombres) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(ruta.c_str()), closedir);
  if (!d) return errorSistema("open", ruta, errno);
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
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

RecorridoCarpeta::RecorridoCarpeta(std::string origen, bool omitirIlegibles)
    : origen_(std::move(origen)), omitirIlegibles_(omitirIlegibles) {}

// Inode numbers repeat across file systems, so the device must match too. Only open ancestors are
// compared: a folder linked from two siblings is walked twice.
bool RecorridoCarpeta::enLaRuta(dev_t dispositivo, ino_t nodo) const {
  for (const Nivel& n : pila_)
    if (n.dispositivo == dispositivo && n.nodo == nodo) return true;
  return false;
}

void RecorridoCarpeta::fallar(PasoRecorrido& paso, std::string error) {
  paso.error = std::move(error);
  terminado_ = true;
}

bool RecorridoCarpeta::visitar(const std::string& ruta, const std::string& rel,
                               PasoRecorrido& paso) {
  paso.ruta = ruta;
  paso.rel = rel;
  paso.tipo = TipoPaso::archivo;
  paso.bytes = 0;
  paso.error.clear();
  struct stat st;
  // El origen se examina siguiendo el enlace (carpeta del cliente en otro disco); dentro, con
  // lstat, para distinguir los enlaces.
  const bool esOrigen = rel.empty();
  if ((esOrigen ? stat(ruta.c_str(), &st) : lstat(ruta.c_str(), &st)) != 0) {
    if (omitirIlegibles_) return false;
    fallar(paso, errorSistema(esOrigen ? "stat" : "lstat", ruta, errno));
    return true;
  }
  if (S_ISLNK(st.st_mode)) {
    // This overwrites st with the target's data, so the type, size and identity used below are
    // those of the target, not of the link.
    if (stat(ruta.c_str(), &st) != 0) {
      const int e = errno;
      if (esDestinoAusente(e)) {
        paso.tipo = TipoPaso::enlaceRoto;
        return true;
      }
      if (omitirIlegibles_) return false;
      fallar(paso, errorSistema("stat", ruta, e));
      return true;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    if (esModoNoRegular(st.st_mode)) {
      paso.tipo = TipoPaso::noRegular;
    } else {
      paso.bytes = static_cast<std::uint64_t>(st.st_size);
    }
    return true;
  }
  if (enLaRuta(st.st_dev, st.st_ino)) {
    paso.tipo = TipoPaso::ciclo;
    return true;
  }
  paso.tipo = TipoPaso::carpeta;
  Nivel n;
  n.ruta = ruta;
  n.rel = rel;
  n.dispositivo = st.st_dev;
  n.nodo = st.st_ino;
  // Listing comes before the push, so a folder that cannot be listed never enters the stack and,
  // with omitirIlegibles_, is not reported either.
  std::string error = listarOrdenado(ruta, n.nombres);
  if (!error.empty()) {
    if (omitirIlegibles_) return false;
    fallar(paso, std::move(error));
    return true;
  }
  pila_.push_back(std::move(n));
  return true;
}

bool RecorridoCarpeta::siguiente(PasoRecorrido& paso) {
  if (terminado_) return false;
  if (!iniciado_) {
    iniciado_ = true;
    if (visitar(origen_, "", paso)) return true;
  }
  while (!pila_.empty()) {
    Nivel& n = pila_.back();
    if (n.indice == n.nombres.size()) {
      pila_.pop_back();
      continue;
    }
    // visitar may grow pila_ and invalidate n and nombre, so the index advances and both paths are
    // built as separate strings before the call.
    const std::string& nombre = n.nombres[n.indice++];
    std::string ruta = n.ruta;
    // Avoids a doubled slash: origin "/" with name "a" gives "/a".
    if (ruta.empty() || ruta.back() != '/') ruta += '/';
    ruta += nombre;
    std::string rel = n.rel.empty() ? nombre : n.rel + "/" + nombre;
    if (visitar(ruta, rel, paso)) return true;
  }
  terminado_ = true;
  return false;
}

#include "zip/empaque_carpeta.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "util/archivos.h"
#include "util/descriptor_archivo.h"
#include "zip/escritor_zip.h"
#include "zip/recorrido.h"

namespace {

// Nombre de la entrada de rel bajo prefijo ("prefijo/rel"; prefijo solo si rel está vacía).
std::string nombreEntradaZip(const std::string& prefijo, const std::string& rel) {
  return rel.empty() ? prefijo : prefijo + "/" + rel;
}

// Verdadero si el archivo (siguiendo enlaces) es tan grande que su entrada necesita ZIP64.
bool entradaNecesitaZip64(const std::string& ruta) {
  struct stat st;
  return stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         necesitaZip64(static_cast<std::uint64_t>(st.st_size));
}

}  // namespace

Estado empacarCarpeta(const std::string& origen, const std::string& prefijo,
                      const EmpaqueArchivo& empaque) {
  RecorridoCarpeta recorrido(origen);
  PasoRecorrido paso;
  while (recorrido.siguiente(paso)) {
    if (!paso.error.empty()) return Error{paso.error};
    if (paso.esCarpeta) continue;
    Estado e =
        empaque.abrirEntrada(nombreEntradaZip(prefijo, paso.rel), entradaNecesitaZip64(paso.ruta));
    if (!e) return e;
    DescriptorArchivo archivo(open(paso.ruta.c_str(), O_RDONLY | O_CLOEXEC));
    if (!archivo.abierto()) return Error{errorSistema("open", paso.ruta, errno)};
    posix_fadvise(archivo.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    e = empaque.empacarContenido(archivo.get(), paso.ruta);
    if (!e) return e;
  }
  return exito();
}

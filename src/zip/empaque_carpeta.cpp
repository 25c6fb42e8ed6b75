#include "zip/empaque_carpeta.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "util/archivo_no_regular.h"
#include "util/descriptor_archivo.h"
#include "util/recorrido_carpeta.h"
#include "zip/escritor_zip.h"

namespace {

// Nombre de la entrada de rel bajo prefijo ("prefijo/rel"; prefijo solo si rel está vacía).
std::string nombreEntradaZip(const std::string& prefijo, const std::string& rel) {
  return rel.empty() ? prefijo : prefijo + "/" + rel;
}

// Un archivo del recorrido ya abierto; sin descriptor si resultó no regular al abrirlo.
struct ArchivoAbierto {
  DescriptorArchivo fd;
  std::uint64_t tamano = 0;  // al abrirlo
  bool zip64 = false;        // regular y tan grande que su entrada necesita ZIP64
};

// Abre ruta sin esperar nunca (un FIFO sin escritor no detiene la apertura) y revisa con fstat
// qué se abrió; abierto un archivo regular, sus lecturas vuelven a esperar.
Resultado<ArchivoAbierto> abrirSinEsperar(const std::string& ruta) {
  ArchivoAbierto a;
  a.fd = DescriptorArchivo(open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!a.fd.abierto()) {
    int e = errno;
    // Un socket o un dispositivo sin controlador que apareció después del recorrido.
    if (e == ENXIO) return a;
    return Error{errorSistema("open", ruta, e)};
  }
  struct stat st;
  if (fstat(a.fd.get(), &st) != 0) return Error{errorSistema("stat", ruta, errno)};
  if (esModoNoRegular(st.st_mode)) {
    a.fd.cerrar();
    return a;
  }
  int banderas = fcntl(a.fd.get(), F_GETFL);
  if (banderas < 0 || fcntl(a.fd.get(), F_SETFL, banderas & ~O_NONBLOCK) != 0)
    return Error{errorSistema("fcntl", ruta, errno)};
  a.tamano = static_cast<std::uint64_t>(st.st_size);
  a.zip64 = S_ISREG(st.st_mode) && necesitaZip64(a.tamano);
  return a;
}

}  // namespace

Estado empacarCarpeta(const std::string& origen, const std::string& prefijo,
                      const EmpaqueArchivo& empaque) {
  RecorridoCarpeta recorrido(origen);
  PasoRecorrido paso;
  while (recorrido.siguiente(paso)) {
    if (!paso.error.empty()) return Error{paso.error};
    // Solo archivos regulares (o enlaces a ellos); carpetas, no regulares, enlaces rotos y ciclos
    // no tienen entrada.
    if (paso.tipo != TipoPaso::archivo) continue;
    Resultado<ArchivoAbierto> archivo = abrirSinEsperar(paso.ruta);
    if (!archivo) return archivo.error();
    const int fd = archivo.valor().fd.get();
    if (fd < 0) continue;  // dejó de ser regular después del recorrido
    Estado e = empaque.abrirEntrada(nombreEntradaZip(prefijo, paso.rel), archivo.valor().zip64);
    if (!e) return e;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    e = empaque.empacarContenido(fd, archivo.valor().tamano, paso.ruta);
    if (!e) return e;
  }
  return exito();
}

#include "zip/escritura/empaque_carpeta.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "util/archivo_no_regular.h"
#include "util/descriptor_archivo.h"
#include "util/recorrido_carpeta.h"
#include "util/utf8.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/formato/nombre_entrada.h"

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

// ruta para un mensaje: cada byte que no es UTF-8 válido, como \xHH.
std::string rutaLegible(std::string_view ruta) {
  std::string r;
  recorrerUtf8(ruta, [&r](char32_t cp, std::string_view bytes) {
    if (cp != kByteInvalido) {
      r.append(bytes);
      return;
    }
    static const char kHex[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(bytes[0]);
    r += "\\x";
    r += kHex[b >> 4];
    r += kHex[b & 0xF];
  });
  return r;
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
    // Un nombre que un extractor no escribiría tal cual (no es UTF-8; un segmento ".." ante una
    // "\", que en Windows separa carpetas) haría un archivo que no pasa su propia revisión: se pide
    // cambiarlo en lugar de empacarlo así.
    const std::string nombre = nombreEntradaZip(prefijo, paso.rel);
    if (const char* problema = problemaNombreEntrada(nombre)) {
      return Error{"el archivo " + rutaLegible(paso.ruta) +
                   " no se puede guardar con ese nombre en el ZIP (" + problema +
                   "): cámbielo de nombre y vuelva a exportar"};
    }
    Estado e = empaque.abrirEntrada(nombre, archivo.valor().zip64);
    if (!e) return e;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    e = empaque.empacarContenido(fd, archivo.valor().tamano, paso.ruta);
    if (!e) return e;
  }
  return exito();
}

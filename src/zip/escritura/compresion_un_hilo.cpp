#include "zip/escritura/compresion_un_hilo.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "util/descriptor_archivo.h"
#include "zip/escritura/empaque_carpeta.h"

namespace {

constexpr std::size_t kBufferLectura = 65536;

}  // namespace

Estado agregarCarpetaEnUnHilo(EscritorZip& w, const std::string& origen, const std::string& prefijo,
                              const std::string& password) {
  std::vector<std::uint8_t> buf(kBufferLectura);
  EmpaqueArchivo empaque;
  empaque.abrirEntrada = [&](const std::string& nombre, bool zip64) {
    return w.crearEntrada(nombre, password, ModoEntrada::Deflate, zip64);
  };
  empaque.empacarContenido = [&](int fd, std::uint64_t, const std::string& ruta) -> Estado {
    for (;;) {
      ssize_t n = leerHastaLlenar(fd, buf.data(), buf.size());
      if (n < 0) return Error{errorSistema("read", ruta, errno)};
      if (n == 0) return exito();
      w.contarLeidos(static_cast<std::size_t>(n));
      Estado e = w.escribir(buf.data(), static_cast<std::size_t>(n));
      if (!e) return e;
    }
  };
  return empacarCarpeta(origen, prefijo, empaque);
}

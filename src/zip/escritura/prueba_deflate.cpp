#include "zip/escritura/prueba_deflate.h"

#include <zlib.h>

#include <memory>
#include <new>
#include <vector>

namespace {

// Memoria de las copias de prueba de un hilo: lo que zlib pide para una copia (unos 260 KB) se
// guarda al soltarse y sirve a la copia siguiente. Pedirla y devolverla al sistema en cada
// archivo costaba unos 30 fallos de página por archivo, medibles con datos compresibles.
class ReservaCopias {
 public:
  static voidpf pedir(voidpf opaco, uInt piezas, uInt tamano) {
    return static_cast<ReservaCopias*>(opaco)->pedir(static_cast<std::size_t>(piezas) * tamano);
  }
  static void soltar(voidpf opaco, voidpf p) { static_cast<ReservaCopias*>(opaco)->soltar(p); }

 private:
  struct Bloque {
    std::unique_ptr<std::uint8_t[]> datos;
    std::size_t largo = 0;
    bool enUso = false;
  };

  void* pedir(std::size_t n) {
    for (Bloque& b : bloques_) {
      if (!b.enUso && b.largo == n) {
        b.enUso = true;
        return b.datos.get();
      }
    }
    bloques_.push_back(
        {std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]), n, true});
    if (!bloques_.back().datos) {
      bloques_.pop_back();
      return Z_NULL;
    }
    return bloques_.back().datos.get();
  }

  void soltar(void* p) {
    for (Bloque& b : bloques_) {
      if (b.datos.get() == p) b.enUso = false;
    }
  }

  std::vector<Bloque> bloques_;
};

thread_local ReservaCopias reservaDelHilo;

}  // namespace

bool convieneAlmacenar(std::uint64_t original, std::uint64_t comprimido) {
  return original > 0 && comprimido * 100 >= original * kUmbralAlmacenarPorCiento;
}

Resultado<std::uint64_t> tamanoAlTerminar(CompresorDeflate& c) {
  z_stream& z = c.z();
  // deflateCopy da a la copia el asignador del original y con él pide su memoria: el original
  // presta el de la reserva mientras se copia y recupera el suyo enseguida.
  const alloc_func asignador = z.zalloc;
  const free_func liberador = z.zfree;
  const voidpf opaco = z.opaque;
  z.zalloc = ReservaCopias::pedir;
  z.zfree = ReservaCopias::soltar;
  z.opaque = &reservaDelHilo;
  z_stream copia{};
  const int r = deflateCopy(&copia, &z);
  z.zalloc = asignador;
  z.zfree = liberador;
  z.opaque = opaco;
  if (r != Z_OK) return Error{"zip: no se pudo copiar Deflate"};
  std::unique_ptr<z_stream, decltype(&deflateEnd)> guardia(&copia, deflateEnd);
  copia.next_in = nullptr;
  copia.avail_in = 0;
  std::uint8_t buf[16384];
  for (;;) {
    copia.next_out = buf;
    copia.avail_out = sizeof buf;
    const int f = deflate(&copia, Z_FINISH);
    if (f == Z_STREAM_END) break;
    if (f != Z_OK && f != Z_BUF_ERROR) return Error{"zip: error de Deflate"};
  }
  return static_cast<std::uint64_t>(copia.total_out);
}

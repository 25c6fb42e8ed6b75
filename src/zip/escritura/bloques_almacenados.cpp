#include "zip/escritura/bloques_almacenados.h"

#include <algorithm>
#include <cstring>

namespace {

// BFINAL en el bit 0, BTYPE 00 y el resto del byte en cero hasta la frontera; LEN y su complemento
// NLEN en little-endian.
void escribirEncabezado(std::uint8_t* p, std::size_t largo, bool final) {
  const auto len = static_cast<std::uint16_t>(largo);
  const auto complemento = static_cast<std::uint16_t>(~len);
  p[0] = final ? 1 : 0;
  p[1] = static_cast<std::uint8_t>(len);
  p[2] = static_cast<std::uint8_t>(len >> 8);
  p[3] = static_cast<std::uint8_t>(complemento);
  p[4] = static_cast<std::uint8_t>(complemento >> 8);
}

}  // namespace

Resultado<std::size_t> armarTramoAlmacenadoCifrado(ContadorAes& ctr, const std::uint8_t* datos,
                                                   std::size_t n, std::uint64_t inicio,
                                                   std::uint64_t total, std::uint8_t* salida) {
  // Posición en el flujo cifrado de la entrada del primer byte del tramo.
  const std::uint64_t base = inicioTramoAlmacenado(inicio);
  std::uint8_t* p = salida;
  std::uint64_t d = inicio;
  const std::uint64_t fin = inicio + n;
  while (d < fin) {
    const std::uint64_t enBloque = d % kMaximoAlmacenado;
    if (enBloque == 0) {
      // Empieza un bloque: lleno salvo el último del archivo, que lleva la marca de final.
      const std::uint64_t largo = std::min<std::uint64_t>(kMaximoAlmacenado, total - d);
      escribirEncabezado(p, static_cast<std::size_t>(largo), largo == total - d);
      if (Estado e = ctr.cifrar(base + (p - salida), p, kEncabezadoAlmacenado); !e)
        return e.error();
      p += kEncabezadoAlmacenado;
    }
    const auto k =
        static_cast<std::size_t>(std::min<std::uint64_t>(fin - d, kMaximoAlmacenado - enBloque));
    if (Estado e = ctr.cifrar(base + (p - salida), datos + (d - inicio), p, k); !e)
      return e.error();
    p += k;
    d += k;
  }
  return static_cast<std::size_t>(p - salida);
}

BloquesAlmacenados::BloquesAlmacenados() : buf_(kEncabezadoAlmacenado + kMaximoAlmacenado) {}

std::size_t BloquesAlmacenados::agregar(const std::uint8_t* datos, std::size_t n) {
  std::size_t k = std::min(n, kMaximoAlmacenado - largo_);
  std::memcpy(buf_.data() + kEncabezadoAlmacenado + largo_, datos, k);
  largo_ += k;
  return k;
}

std::span<std::uint8_t> BloquesAlmacenados::cerrar(bool final) {
  escribirEncabezado(buf_.data(), largo_, final);
  std::span<std::uint8_t> bloque(buf_.data(), kEncabezadoAlmacenado + largo_);
  largo_ = 0;
  return bloque;
}

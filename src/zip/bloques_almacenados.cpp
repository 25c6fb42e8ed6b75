#include "zip/bloques_almacenados.h"

#include <algorithm>
#include <cstring>

BloquesAlmacenados::BloquesAlmacenados() : buf_(kEncabezadoAlmacenado + kMaximoAlmacenado) {}

std::size_t BloquesAlmacenados::agregar(const std::uint8_t* datos, std::size_t n) {
  std::size_t k = std::min(n, kMaximoAlmacenado - largo_);
  std::memcpy(buf_.data() + kEncabezadoAlmacenado + largo_, datos, k);
  largo_ += k;
  return k;
}

std::span<std::uint8_t> BloquesAlmacenados::cerrar(bool final) {
  // BFINAL en el bit 0, BTYPE 00 y el resto del byte en cero hasta la frontera; LEN y su
  // complemento NLEN en little-endian.
  const auto largo = static_cast<std::uint16_t>(largo_);
  const auto complemento = static_cast<std::uint16_t>(~largo);
  buf_[0] = final ? 1 : 0;
  buf_[1] = static_cast<std::uint8_t>(largo);
  buf_[2] = static_cast<std::uint8_t>(largo >> 8);
  buf_[3] = static_cast<std::uint8_t>(complemento);
  buf_[4] = static_cast<std::uint8_t>(complemento >> 8);
  std::span<std::uint8_t> bloque(buf_.data(), kEncabezadoAlmacenado + largo_);
  largo_ = 0;
  return bloque;
}

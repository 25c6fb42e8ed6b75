/*
 * Builds the extra field byte by byte, or returns an empty string when it does not apply. The size
 * limits are tested before the name is scanned, and they also guarantee that the narrowing casts
 * further down lose nothing.
 */
#include "zip/ruta_unicode.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "util/utf8.h"

namespace {

constexpr std::uint16_t kExtraRutaUnicode = 0x7075;
constexpr std::uint8_t kVersionRutaUnicode = 1;
constexpr std::size_t kCabecera = 9;  // identificador, largo, versión y CRC-32

void agregarLE(std::string& s, std::uint32_t x, int bytes) {
  // Low byte first: 0x7075 in 2 bytes is stored as 75 70.
  for (int i = 0; i < bytes; i++) s.push_back(static_cast<char>(x >> (8 * i)));
}

}  // namespace

bool llevaRutaUnicode(std::string_view nombre) {
  auto fueraDeAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (std::none_of(nombre.begin(), nombre.end(), fueraDeAscii)) return false;
  for (std::size_t i = 0; i < nombre.size();) {
    char32_t cp = 0;
    std::size_t n = decodificarUtf8(nombre, i, cp);
    // Zero means the sequence could not be decoded; without this exit the loop would stay on the
    // same byte.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string extraRutaUnicode(std::string_view nombre, std::size_t maximo) {
  // El campo entero cabe en maximo y su largo de datos (5 + nombre) en 16 bits.
  if (kCabecera + nombre.size() > maximo || kCabecera + nombre.size() > 0xFFFF + 4) return {};
  if (!llevaRutaUnicode(nombre)) return {};
  const auto* bytes = reinterpret_cast<const Bytef*>(nombre.data());
  auto crc = static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(nombre.size())));
  std::string campo;
  campo.reserve(kCabecera + nombre.size());
  agregarLE(campo, kExtraRutaUnicode, 2);
  // The length leaves out the 4 bytes of identifier and length: a 10-byte name gives 15 here and
  // 19 in total.
  agregarLE(campo, static_cast<std::uint32_t>(5 + nombre.size()), 2);
  campo.push_back(static_cast<char>(kVersionRutaUnicode));
  agregarLE(campo, crc, 4);
  campo.append(nombre);
  return campo;
}

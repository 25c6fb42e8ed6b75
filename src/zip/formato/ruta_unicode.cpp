/*
 * Builds the Unicode path extra field for a name and checks one that was read. Both sides share
 * the version and the CRC-32 of the name's raw bytes, and a name that does not qualify gets an
 * empty string.
 */
#include "zip/formato/ruta_unicode.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "util/utf8.h"

namespace {

constexpr std::uint8_t kVersionRutaUnicode = 1;
constexpr std::size_t kCabecera = 9;  // identificador, largo, versión y CRC-32

std::uint32_t crcDe(std::string_view nombre) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(nombre.data()), nombre.size()));
}

void agregarLE(std::string& s, std::uint32_t x, int bytes) {
  for (int i = 0; i < bytes; i++) s.push_back(static_cast<char>(x >> (8 * i)));
}

}  // namespace

bool llevaRutaUnicode(std::string_view nombre) {
  auto fueraDeAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  return std::any_of(nombre.begin(), nombre.end(), fueraDeAscii) && esUtf8Valido(nombre);
}

bool entradaLlevaRutaUnicode(std::string_view nombre) {
  return kCabecera + nombre.size() <= kLargoRutaUnicodeMaximo && llevaRutaUnicode(nombre);
}

std::string extraRutaUnicode(std::string_view nombre) {
  if (!entradaLlevaRutaUnicode(nombre)) return {};
  const std::uint32_t crc = crcDe(nombre);
  std::string campo;
  campo.reserve(kCabecera + nombre.size());
  agregarLE(campo, kExtraRutaUnicode, 2);
  // The length leaves out the identifier and itself: 1 version byte, 4 CRC bytes and the name. A
  // 10-byte name gives 15 here and a field of 19 bytes.
  agregarLE(campo, static_cast<std::uint32_t>(5 + nombre.size()), 2);
  campo.push_back(static_cast<char>(kVersionRutaUnicode));
  agregarLE(campo, crc, 4);
  campo.append(nombre);
  return campo;
}

bool esRutaUnicodeDe(std::string_view datos, std::string_view nombre) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(datos.data());
  // The size comparison goes first: it guarantees the 5 bytes that b[0] and le32 read.
  return datos.size() == 5 + nombre.size() && b[0] == kVersionRutaUnicode &&
         le32(b + 1) == crcDe(nombre) && datos.substr(5) == nombre;
}

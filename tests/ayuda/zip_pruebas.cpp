/*
 * Assembles the expected field by hand, low byte first, taking only the CRC-32 from zlib.
 */
#include "ayuda/zip_pruebas.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

std::string rutaUnicodeEsperada(const std::string& nombre) {
  auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (std::all_of(nombre.begin(), nombre.end(), ascii)) return "";
  auto le = [](std::uint32_t x, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s.push_back(static_cast<char>(x >> (8 * i)));
    return s;
  };
  auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(nombre.data()), static_cast<uInt>(nombre.size())));
  // The size counts the version byte, four CRC bytes and the name, not the id or itself: "ñ" (2
  // bytes) gives 7.
  return le(0x7075, 2) + le(static_cast<std::uint32_t>(5 + nombre.size()), 2) + "\x01" +
         le(crc, 4) + nombre;
}

/*
 * Reads and writes UTF-8 one code point at a time. A strict decoder gives the value and byte
 * length of one sequence; validation and the conversion to UTF-32 advance through the text by that
 * length, the conversion by way of recorrerUtf8. Encoding is separate and picks the length from
 * the size of the value.
 */
#include "util/utf8.h"

std::size_t decodificarUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  std::size_t n = s.size();
  if (i >= n) return 0;
  unsigned char c = b(i);
  auto cont = [&](std::size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // Lead bytes C0 and C1 are left out because they could only encode values below 0x80. C3 B1
  // gives (3 << 6) | 0x31 = 0xF1.
  if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
    cp = (char32_t(c & 0x1F) << 6) | (b(i + 1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
    cp = (char32_t(c & 0x0F) << 12) | (char32_t(b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    // E0 80 80 would give 0, a long form, and ED A0 80 the surrogate 0xD800. cp has already been
    // overwritten when 0 is returned.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    cp = (char32_t(c & 0x07) << 18) | (char32_t(b(i + 1) & 0x3F) << 12) |
         (char32_t(b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    // F4 90 80 80 passes the lead byte test but gives 0x110000, past the last code point.
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

bool esUtf8Valido(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t n = decodificarUtf8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void aPuntosDeCodigo(std::string_view s, std::u32string& salida) {
  salida.clear();
  // Each code point takes at least one byte, so this capacity is enough for the whole text.
  salida.reserve(s.size());
  recorrerUtf8(s, [&](char32_t cp, std::string_view) {
    salida.push_back(cp == kByteInvalido ? 0xFFFD : cp);
  });
}

void agregarUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

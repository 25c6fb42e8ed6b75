/*
 * Converts between UTF-8 bytes and code points, with no state kept between calls. Decoding
 * replaces the output and checks every sequence; encoding appends to its string and relies on the
 * caller for a valid code point.
 */
#include "pdf/utf8.h"

void decodificarUTF8(std::string_view s, std::u32string& salida) {
  salida.clear();
  salida.reserve(s.size());
  std::size_t n = s.size();
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // The bound is tested before the byte is read, so a sequence cut off at the end of s counts as
  // invalid.
  auto cont = [&](std::size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < n;) {
    unsigned char c = b(i);
    if (c < 0x80) {
      salida.push_back(c);
      ++i;
      continue;
    }
    char32_t cp = 0xFFFD;
    std::size_t largo = 1;
    // C0 and C1 are excluded because they could only encode values below 0x80. C3 B1 gives (3 <<
    // 6) | 0x31 = 0xF1.
    if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
      cp = (char32_t(c & 0x1F) << 6) | (b(i + 1) & 0x3F);
      largo = 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
      char32_t v =
          (char32_t(c & 0x0F) << 12) | (char32_t(b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
      // Overlong forms and surrogates keep the defaults U+FFFD and 1; ED A0 80, for example, gives
      // 0xD800.
      if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        largo = 3;
      }
    } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      char32_t v = (char32_t(c & 0x07) << 18) | (char32_t(b(i + 1) & 0x3F) << 12) |
                   (char32_t(b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
      if (v >= 0x10000 && v <= 0x10FFFF) {
        cp = v;
        largo = 4;
      }
    }
    salida.push_back(cp);
    // After a failure only one byte is skipped, so C3 41 yields U+FFFD and then "A".
    i += largo;
  }
}

void agregarUTF8(std::string& s, char32_t c) {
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

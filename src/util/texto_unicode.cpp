/*
 * Trims and changes case by whole Unicode characters instead of bytes. Both tasks decode UTF-8
 * first, and invalid bytes are never trimmed or altered.
 */
#include "util/texto_unicode.h"

#include <utf8proc.h>

#include "util/utf8.h"

bool esBlancoUnicode(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view recortarBlancosUnicode(std::string_view s) {
  std::size_t ini = 0;
  while (ini < s.size()) {
    char32_t cp = 0;
    std::size_t n = decodificarUtf8(s, ini, cp);
    if (n == 0 || !esBlancoUnicode(cp)) break;
    ini += n;
  }
  // Al final: se busca el inicio del último carácter (a lo más 4 bytes atrás).
  std::size_t fin = s.size();
  while (fin > ini) {
    // Steps back over continuation bytes to a possible start: for U+3000 (E3 80 80) it moves from
    // the last byte to E3.
    std::size_t i = fin - 1;
    while (i > ini && fin - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    char32_t cp = 0;
    std::size_t n = decodificarUtf8(s, i, cp);
    // The decoded character must end exactly at fin; otherwise the tail is malformed and trimming
    // stops.
    if (n == 0 || i + n != fin || !esBlancoUnicode(cp)) break;
    fin = i;
  }
  return s.substr(ini, fin - ini);
}

namespace {

// Cada carácter válido de s pasa por cambio; los bytes inválidos quedan igual.
std::string cambiarCaracteres(std::string_view s, utf8proc_int32_t (*cambio)(utf8proc_int32_t)) {
  std::string salida;
  // Only an estimate: a character's other case may take a different number of bytes.
  salida.reserve(s.size());
  recorrerUtf8(s, [&](char32_t cp, std::string_view bytes) {
    if (cp == kByteInvalido) {
      salida += bytes;
      return;
    }
    // Each character maps to exactly one, so case changes that expand into several letters do not
    // happen.
    agregarUtf8(salida, static_cast<char32_t>(cambio(static_cast<utf8proc_int32_t>(cp))));
  });
  return salida;
}

}  // namespace

std::string minusculasUnicode(std::string_view s) {
  return cambiarCaracteres(s, utf8proc_tolower);
}

std::string mayusculasUnicode(std::string_view s) {
  return cambiarCaracteres(s, utf8proc_toupper);
}

/*
 * Turns values into message text: a single-byte escaper, a quoter built on it, two list printers
 * and a printf that returns a string. citar offers ASCII characters to escapeConBarra first and
 * falls back to hexadecimal escapes; jsonTexto uses the same escaper with controlesC off. Nothing
 * is kept between calls.
 */
#include "util/formato.h"

#include <cstdarg>
#include <cstdio>

#include "util/utf8.h"

const char* escapeConBarra(unsigned char c, bool controlesC) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\a':
      return controlesC ? "\\a" : nullptr;
    case '\b':
      return controlesC ? "\\b" : nullptr;
    case '\f':
      return controlesC ? "\\f" : nullptr;
    case '\v':
      return controlesC ? "\\v" : nullptr;
    default:
      return nullptr;
  }
}

std::string citar(const std::string& s) {
  std::string r = "\"";
  char buf[16];
  recorrerUtf8(s, [&](char32_t cp, std::string_view bytes) {
    auto c = static_cast<unsigned char>(bytes[0]);
    // An invalid byte shares the ASCII branch because both print from c alone: invalid 0xFF gives
    // \xff, valid 0x01 gives \x01.
    if (cp < 0x80 || cp == kByteInvalido) {
      if (const char* e = cp < 0x80 ? escapeConBarra(c, true) : nullptr) {
        r += e;
      } else if (cp == kByteInvalido || c < 0x20 || c == 0x7F) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        r += buf;
      } else {
        r += static_cast<char>(c);
      }
      return;
    }
    bool imprimible = !(cp >= 0x80 && cp <= 0x9F) && cp != 0xAD && cp != 0x2028 && cp != 0x2029 &&
                      cp != 0xFEFF && !(cp >= 0x200B && cp <= 0x200F);
    if (imprimible) {
      r.append(bytes);
    } else {
      std::snprintf(buf, sizeof buf, cp <= 0xFFFF ? "\\u%04x" : "\\U%08x",
                    static_cast<unsigned>(cp));
      r += buf;
    }
  });
  r += '"';
  return r;
}

std::string textoLista(const std::vector<std::int64_t>& lista) {
  std::string r = "[";
  for (std::size_t i = 0; i < lista.size(); i++) {
    if (i > 0) r += ' ';
    r += std::to_string(lista[i]);
  }
  return r + "]";
}

std::string textoLista(const std::vector<std::string>& lista) {
  std::string r = "[";
  for (std::size_t i = 0; i < lista.size(); i++) {
    if (i > 0) r += ' ';
    r += lista[i];
  }
  return r + "]";
}

std::string formatear(const char* formato, ...) {
  va_list ap;
  va_start(ap, formato);
  // Measuring consumes its va_list, so it runs on a copy and leaves ap intact for the writing
  // pass.
  va_list copia;
  va_copy(copia, ap);
  int n = std::vsnprintf(nullptr, 0, formato, copia);
  va_end(copia);
  std::string r;
  if (n > 0) {
    // One extra byte for the terminator: "abc" needs 4, then shrinks to 3.
    r.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(r.data(), r.size(), formato, ap);
    r.resize(static_cast<std::size_t>(n));
  }
  va_end(ap);
  return r;
}

#include "util/formato.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Decodifica una secuencia UTF-8 válida en i; devuelve su largo (0 si es inválida).
std::size_t decodificar(const std::string& s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  std::size_t n = s.size();
  unsigned char c = b(i);
  auto cont = [&](std::size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
    cp = (char32_t(c & 0x1F) << 6) | (b(i + 1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
    cp = (char32_t(c & 0x0F) << 12) | (char32_t(b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    cp = (char32_t(c & 0x07) << 18) | (char32_t(b(i + 1) & 0x3F) << 12) |
         (char32_t(b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::string citar(const std::string& s) {
  std::string r = "\"";
  char buf[16];
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          r += "\\\"";
          break;
        case '\\':
          r += "\\\\";
          break;
        case '\a':
          r += "\\a";
          break;
        case '\b':
          r += "\\b";
          break;
        case '\f':
          r += "\\f";
          break;
        case '\n':
          r += "\\n";
          break;
        case '\r':
          r += "\\r";
          break;
        case '\t':
          r += "\\t";
          break;
        case '\v':
          r += "\\v";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            r += buf;
          } else {
            r += static_cast<char>(c);
          }
      }
      i++;
      continue;
    }
    char32_t cp = 0;
    std::size_t n = decodificar(s, i, cp);
    if (n == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      r += buf;
      i++;
      continue;
    }
    bool imprimible = !(cp >= 0x80 && cp <= 0x9F) && cp != 0xAD && cp != 0x2028 && cp != 0x2029 &&
                      cp != 0xFEFF && !(cp >= 0x200B && cp <= 0x200F);
    if (imprimible) {
      r.append(s, i, n);
    } else if (cp <= 0xFFFF) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      r += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
      r += buf;
    }
    i += n;
  }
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
  va_list copia;
  va_copy(copia, ap);
  int n = std::vsnprintf(nullptr, 0, formato, copia);
  va_end(copia);
  std::string r;
  if (n > 0) {
    r.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(r.data(), r.size(), formato, ap);
    r.resize(static_cast<std::size_t>(n));
  }
  va_end(ap);
  return r;
}

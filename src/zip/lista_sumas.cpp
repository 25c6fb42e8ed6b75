/*
 * Turns digests and names into sha256sum text lines and parses such text back. Writing escapes
 * line breaks inside names, so a raw newline can only end a line; reading can therefore split on
 * newlines first and undo escapes afterwards. The leading backslash tells the reader whether
 * escapes apply.
 */
#include "zip/lista_sumas.h"

#include <string>

namespace {

int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Quita los escapes de un nombre; falso si hay uno que sha256sum no escribe.
bool desescapar(std::string_view escapado, std::string& nombre) {
  nombre.clear();
  for (std::size_t i = 0; i < escapado.size(); i++) {
    char c = escapado[i];
    if (c != '\\') {
      nombre.push_back(c);
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the name has none and is
    // rejected.
    if (++i == escapado.size()) return false;
    switch (escapado[i]) {
      case '\\':
        nombre.push_back('\\');
        break;
      case 'n':
        nombre.push_back('\n');
        break;
      case 'r':
        nombre.push_back('\r');
        break;
      default:
        return false;
    }
  }
  return true;
}

// Una línea sin su "\n": resumen, dos blancos (o blanco y asterisco) y nombre.
bool leerLinea(std::string_view linea, LineaSuma& l) {
  bool escapada = !linea.empty() && linea[0] == '\\';
  if (escapada) linea.remove_prefix(1);
  // 64 digits, two separators and at least one name character make 67; this rejects empty names
  // and keeps the indexing below in bounds.
  if (linea.size() < 2 * kLargoSha256 + 3) return false;
  for (std::size_t i = 0; i < kLargoSha256; i++) {
    int alto = valorHex(linea[2 * i]), bajo = valorHex(linea[2 * i + 1]);
    if (alto < 0 || bajo < 0) return false;
    // The digits "af" give 10 << 4 | 15 = 175.
    l.resumen[i] = static_cast<std::uint8_t>(alto << 4 | bajo);
  }
  std::string_view resto = linea.substr(2 * kLargoSha256);
  if (resto[0] != ' ' || (resto[1] != ' ' && resto[1] != '*')) return false;
  std::string_view nombre = resto.substr(2);
  if (!escapada) {
    l.nombre.assign(nombre);
    return true;
  }
  return desescapar(nombre, l.nombre);
}

}  // namespace

std::string lineaSuma(const ResumenBinario& resumen, const std::string& nombre) {
  bool escapar = nombre.find_first_of("\\\n\r") != std::string::npos;
  std::string s;
  // The 4 covers the leading backslash, two blanks and the newline; each escape adds one more
  // character, so the string may still grow.
  s.reserve(nombre.size() + 2 * kLargoSha256 + 4);
  if (escapar) s.push_back('\\');
  s += hexResumen(resumen);
  s += "  ";
  for (char c : nombre) {
    if (escapar && c == '\\') {
      s += "\\\\";
    } else if (escapar && c == '\n') {
      s += "\\n";
    } else if (escapar && c == '\r') {
      s += "\\r";
    } else {
      s.push_back(c);
    }
  }
  s.push_back('\n');
  return s;
}

Resultado<std::vector<LineaSuma>> leerListaSumas(std::string_view texto) {
  std::vector<LineaSuma> lineas;
  std::size_t numero = 0;
  while (!texto.empty()) {
    numero++;
    // Empty text gives an empty list, but a last line without its newline is an error.
    std::size_t fin = texto.find('\n');
    if (fin == std::string_view::npos)
      return Error{"línea " + std::to_string(numero) + " sin fin de línea"};
    LineaSuma l;
    if (!leerLinea(texto.substr(0, fin), l))
      return Error{"línea " + std::to_string(numero) + " mal formada"};
    lineas.push_back(std::move(l));
    texto.remove_prefix(fin + 1);
  }
  return lineas;
}

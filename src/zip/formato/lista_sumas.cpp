/*
 * Writes and reads checksum lists in the sha256sum line format, escaping backslashes, newlines and
 * carriage returns in names. Text enters in chunks through agregar, which cuts it at each newline,
 * keeps an unfinished tail in pendiente_ and passes whole lines to leerLinea, which parses them
 * and calls alLeer_. The first error stays in error_, turns later agregar calls into no-ops and
 * comes out through terminar, so terminar has to follow the last chunk.
 */
#include "zip/formato/lista_sumas.h"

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
    // A backslash that ends the name has nothing after it to escape, so the name is rejected
    // before the index runs past the end.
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

// Una línea sin su "\n": resumen, dos blancos (o blanco y asterisco) y nombre; nombre queda
// apuntando al nombre, en linea o (si va escapado) en sinEscapes.
bool partirLinea(std::string_view linea, ResumenBinario& resumen, std::string_view& nombre,
                 std::string& sinEscapes) {
  bool escapada = !linea.empty() && linea[0] == '\\';
  if (escapada) linea.remove_prefix(1);
  // Room for the hex digits, two separators and at least one name byte; the fixed indexes below
  // rely on it.
  if (linea.size() < 2 * kLargoSha256 + 3) return false;
  for (std::size_t i = 0; i < kLargoSha256; i++) {
    int alto = valorHex(linea[2 * i]), bajo = valorHex(linea[2 * i + 1]);
    if (alto < 0 || bajo < 0) return false;
    resumen[i] = static_cast<std::uint8_t>(alto << 4 | bajo);
  }
  std::string_view resto = linea.substr(2 * kLargoSha256);
  if (resto[0] != ' ' || (resto[1] != ' ' && resto[1] != '*')) return false;
  nombre = resto.substr(2);
  // Without the leading backslash, any backslash in the name is literal and the view into linea is
  // returned as is.
  if (!escapada) return true;
  if (!desescapar(nombre, sinEscapes)) return false;
  nombre = sinEscapes;
  return true;
}

}  // namespace

std::string lineaSuma(const ResumenBinario& resumen, const std::string& nombre) {
  // One special character switches the whole line to the escaped form: a\b is written as a\\b with
  // another backslash before the digest.
  bool escapar = nombre.find_first_of("\\\n\r") != std::string::npos;
  std::string s;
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

void LectorListaSumas::fallar(const char* que) {
  error_ = "línea " + std::to_string(numero_) + " " + que;
}

void LectorListaSumas::leerLinea(std::string_view linea) {
  ResumenBinario resumen;
  std::string_view nombre;
  if (!partirLinea(linea, resumen, nombre, nombre_)) return fallar("mal formada");
  alLeer_(nombre, resumen);
}

void LectorListaSumas::agregar(std::string_view trozo) {
  while (error_.empty() && !trozo.empty()) {
    std::size_t fin = trozo.find('\n');
    std::string_view parte = trozo.substr(0, fin);
    // Una línea más larga que la más larga posible no sigue guardándose.
    if (pendiente_.size() + parte.size() > kLargoMaximoLineaSuma) {
      // This line has not been counted yet, so it is counted here for the message to carry its own
      // number.
      numero_++;
      return fallar("demasiado larga");
    }
    if (fin == std::string_view::npos) {
      pendiente_.append(parte);
      return;
    }
    numero_++;
    if (pendiente_.empty()) {
      leerLinea(parte);
    } else {
      pendiente_.append(parte);
      leerLinea(pendiente_);
      // Cleared only after leerLinea returns, because the name given to the callback may point
      // into pendiente_.
      pendiente_.clear();
    }
    trozo.remove_prefix(fin + 1);
  }
}

Estado LectorListaSumas::terminar() const {
  if (!error_.empty()) return Error{error_};
  if (!pendiente_.empty())
    return Error{"línea " + std::to_string(numero_ + 1) + " sin fin de línea"};
  return exito();
}

Resultado<std::vector<LineaSuma>> leerListaSumas(std::string_view texto) {
  std::vector<LineaSuma> lineas;
  LectorListaSumas lector([&](std::string_view nombre, const ResumenBinario& resumen) {
    lineas.push_back({std::string(nombre), resumen});
  });
  lector.agregar(texto);
  if (Estado e = lector.terminar(); !e) return e.error();
  return lineas;
}

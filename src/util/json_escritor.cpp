/*
 * Serializes a JsonValor tree into one string. escribirJson starts an Escritor at level 0; valor
 * dispatches on the variant's type, and lists and objects call valor again one level deeper. Text
 * goes through jsonTexto and doubles through jsonNumero. A bad number does not stop the walk: the
 * failure is recorded and escribirJson checks it at the end.
 */
#include "util/json_escritor.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "util/formato.h"
#include "util/utf8.h"

namespace {

struct Escritor {
  bool indentado;
  std::string salida;
  bool error = false;
  std::string mensaje;

  void salto(int nivel) {
    if (!indentado) return;
    salida += '\n';
    salida.append(static_cast<std::size_t>(nivel), '\t');
  }

  void valor(const JsonValor& v, int nivel) {
    std::visit([&](const auto& x) { escribir(x, nivel); }, v.v);
  }

  void escribir(std::nullptr_t, int) { salida += "null"; }
  void escribir(bool b, int) { salida += b ? "true" : "false"; }
  void escribir(std::int64_t i, int) { salida += std::to_string(i); }
  void escribir(double d, int) {
    Resultado<std::string> r = jsonNumero(d);
    if (!r.ok()) {
      // The first message wins over later ones. The "0" added below never reaches the caller,
      // because escribirJson discards salida on error.
      if (!error) mensaje = r.mensaje();
      error = true;
      salida += "0";
      return;
    }
    salida += r.valor();
  }
  void escribir(const std::string& s, int) { salida += jsonTexto(s); }
  void escribir(const JsonLista& l, int nivel) {
    if (l.empty()) {
      salida += "[]";
      return;
    }
    salida += '[';
    for (std::size_t i = 0; i < l.size(); i++) {
      if (i > 0) salida += ',';
      salto(nivel + 1);
      valor(l[i], nivel + 1);
    }
    // Back at the container's own level, so the closing bracket lines up with the line that opened
    // it.
    salto(nivel);
    salida += ']';
  }
  // Works for both containers because each iterates as key and value; the container decides the
  // order. A JsonObjeto with repeated keys writes them all.
  template <class Pares>
  void pares(const Pares& p, int nivel) {
    if (p.empty()) {
      salida += "{}";
      return;
    }
    salida += '{';
    bool primero = true;
    for (const auto& [clave, v] : p) {
      if (!primero) salida += ',';
      primero = false;
      salto(nivel + 1);
      salida += jsonTexto(clave);
      salida += indentado ? ": " : ":";
      valor(v, nivel + 1);
    }
    salto(nivel);
    salida += '}';
  }
  void escribir(const JsonObjeto& o, int nivel) { pares(o, nivel); }
  void escribir(const JsonMapa& m, int nivel) { pares(m, nivel); }
};

}  // namespace

std::string jsonTexto(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string r;
  r.reserve(s.size() + 2);
  r += '"';
  recorrerUtf8(s, [&](char32_t cp, std::string_view bytes) {
    auto c = static_cast<unsigned char>(bytes[0]);
    if (cp == kByteInvalido) {
      r += "\\ufffd";
    } else if (const char* e = cp < 0x80 ? escapeConBarra(c, false) : nullptr) {
      r += e;
    } else if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&') {
      r += "\\u00";
      r += hex[c >> 4];
      r += hex[c & 0xF];
    } else if (cp == 0x2028 || cp == 0x2029) {
      r += cp == 0x2028 ? "\\u2028" : "\\u2029";  // rompen JavaScript
    } else {
      r.append(bytes);
    }
  });
  r += '"';
  return r;
}

Resultado<std::string> jsonNumero(double d) {
  if (!std::isfinite(d)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "json: valor no soportado: %s",
                  std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf"));
    return Error{buf};
  }
  // Negative zero also compares equal to 0, so it comes out as "0" and not "-0".
  if (d == 0) return std::string("0");
  // Fixed notation can be long: 1e300 takes 301 digits, and the tiniest doubles need over 320
  // decimals.
  char buf[400];
  auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  if (ec != std::errc()) return Error{"json: número no representable"};
  return std::string(buf, fin);
}

Resultado<std::string> escribirJson(const JsonValor& valor, bool indentado) {
  Escritor e{indentado, {}, false, {}};
  e.valor(valor, 0);
  if (e.error) return Error{e.mensaje};
  return std::move(e.salida);
}

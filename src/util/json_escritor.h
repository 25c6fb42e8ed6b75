// Escritor de JSON con el formato fijo del programa.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/resultado.h"

struct JsonValor;
using JsonLista = std::vector<JsonValor>;
// Objeto con claves en el orden dado (campos de un registro).
using JsonObjeto = std::vector<std::pair<std::string, JsonValor>>;
// Mapa: sus claves se escriben en orden de bytes.
using JsonMapa = std::map<std::string, JsonValor>;

struct JsonValor {
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, JsonLista, JsonObjeto,
               JsonMapa>
      v;
  JsonValor() : v(nullptr) {}
  JsonValor(std::nullptr_t) : v(nullptr) {}
  JsonValor(bool b) : v(b) {}
  JsonValor(int i) : v(std::int64_t{i}) {}
  JsonValor(std::int64_t i) : v(i) {}
  JsonValor(double d) : v(d) {}
  JsonValor(const char* s) : v(std::string(s)) {}
  JsonValor(std::string s) : v(std::move(s)) {}
  JsonValor(JsonLista l) : v(std::move(l)) {}
  JsonValor(JsonObjeto o) : v(std::move(o)) {}
  JsonValor(JsonMapa m) : v(std::move(m)) {}
};

// Texto JSON entre comillas, con <, > y & como \u0026 y compañía.
std::string jsonTexto(const std::string& s);

// Número en su forma más corta sin exponente; error si no es finito.
Resultado<std::string> jsonNumero(double d);

// Serializa con un tabulador por nivel (indentado) o compacto; error si hay un número no finito.
Resultado<std::string> escribirJson(const JsonValor& valor, bool indentado);

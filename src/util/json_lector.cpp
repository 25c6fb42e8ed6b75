/*
 * Reads JSON through parser events instead of a finished tree, which would merge repeated keys of
 * the root object. leerObjetoJson runs Sax, where scalars and closed containers both pass through
 * poner, and returns the root members in order. The decodificarValor overloads then convert one
 * member at a time, chosen by the destination's type; the list overloads share a template that
 * calls the scalar ones per element.
 */
#include "util/json_lector.h"

#include <cctype>

namespace {

using json = nlohmann::json;

// Construye el documento guardando los miembros del objeto raíz en orden.
struct Sax : nlohmann::json_sax<json> {
  // The root object is never pushed here, but a root array is. llaves grows and shrinks together
  // with pila; an array's entry is just an unused filler that keeps both aligned.
  std::vector<json> pila;           // contenedores abiertos bajo la raíz
  std::vector<std::string> llaves;  // clave pendiente por nivel de objeto
  int profundidad = 0;
  bool raizOtra = false;
  std::string tipoRaiz;
  std::string llaveRaiz;
  ObjetoJson salida;
  std::string error;

  // Depth decides where a value lands: 0 is the root itself, 1 a root member, deeper the innermost
  // open container. A null root is accepted and leaves no members. Elements of a root array also
  // reach salida, but raizOtra makes leerObjetoJson discard them.
  bool poner(json v) {
    if (profundidad == 0) {
      if (!v.is_null()) {
        raizOtra = true;
        tipoRaiz = tipoJson(v);
      }
      return true;
    }
    if (profundidad == 1) {
      salida.miembros.emplace_back(llaveRaiz, std::move(v));
      return true;
    }
    json& c = pila.back();
    if (c.is_array()) {
      c.push_back(std::move(v));
    } else {
      // Assignment makes the last repeat win in nested objects: {"a":{"x":1,"x":2}} keeps x as 2,
      // while repeats at the root all survive.
      c[llaves.back()] = std::move(v);
    }
    return true;
  }

  bool null() override { return poner(nullptr); }
  bool boolean(bool b) override { return poner(b); }
  bool number_integer(number_integer_t i) override { return poner(i); }
  bool number_unsigned(number_unsigned_t u) override { return poner(u); }
  bool number_float(number_float_t f, const string_t&) override { return poner(f); }
  bool string(string_t& s) override { return poner(s); }
  bool binary(binary_t&) override { return poner(nullptr); }
  bool start_object(std::size_t) override {
    if (profundidad > 0) {
      pila.push_back(json::object());
      llaves.emplace_back();
    }
    profundidad++;
    return true;
  }
  bool key(string_t& k) override {
    if (profundidad == 1) {
      llaveRaiz = k;
    } else {
      llaves.back() = k;
    }
    return true;
  }
  bool end_object() override { return cerrar(true); }
  bool start_array(std::size_t) override {
    if (profundidad == 0) {
      raizOtra = true;
      tipoRaiz = "array";
    }
    pila.push_back(json::array());
    llaves.emplace_back();
    profundidad++;
    return true;
  }
  bool end_array() override { return cerrar(false); }
  bool cerrar(bool objeto) {
    // Must drop before poner runs, which reads the depth to find the parent. In {"a":[1]}, closing
    // the array goes from 2 to 1, so the list is stored as root member "a".
    profundidad--;
    // The root object has no entry in pila, so there is nothing to pop.
    if (profundidad == 0 && objeto) return true;
    json v = std::move(pila.back());
    pila.pop_back();
    llaves.pop_back();
    return poner(std::move(v));
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error = ex.what();
    // Returning false stops the parser, and sax_parse then reports failure.
    return false;
  }
};

}  // namespace

bool mismaClave(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++) {
    // The cast matters: tolower on a negative char is undefined behaviour, and bytes from 0x80 up
    // may be negative.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string tipoJson(const nlohmann::json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "bool";
    case json::value_t::string:
      return "string";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "number";
  }
}

Resultado<ObjetoJson> leerObjetoJson(const std::string& texto, const std::string& destino) {
  Sax sax;
  // The last two arguments reject text after the document and treat comments as errors.
  bool ok = json::sax_parse(texto, &sax, json::input_format_t::json, true, false);
  if (!ok) {
    return Error{sax.error.empty() ? std::string("JSON inválido") : sax.error};
  }
  if (sax.raizOtra) {
    return Error{"json: no se puede decodificar " + sax.tipoRaiz + " en un valor de tipo " +
                 destino};
  }
  return std::move(sax.salida);
}

namespace {

Error errorDeTipo(const json& v, const std::string& campo, const char* tipo) {
  std::string valor = tipoJson(v);
  if (v.is_number()) valor = "number " + v.dump();
  return Error{"json: no se puede decodificar " + valor + " en el campo \"" + campo +
               "\" de tipo " + tipo};
}

}  // namespace

Estado decodificarValor(const json& v, const std::string& campo, std::string& destino) {
  // Success without touching destino, so a default set beforehand survives a null.
  if (v.is_null()) return exito();
  if (!v.is_string()) return errorDeTipo(v, campo, "string");
  destino = v.get<std::string>();
  return exito();
}

Estado decodificarValor(const json& v, const std::string& campo, std::int64_t& destino) {
  if (v.is_null()) return exito();
  // The library also counts unsigned values as integers, and its parser stores non-negative ones
  // that way. They are excluded here so that the next branch can check their range.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    destino = v.get<std::int64_t>();
    return exito();
  }
  // 9223372036854775807 is accepted and 9223372036854775808 is a type error, rather than wrapping
  // to a negative. A float such as 3.0 matches neither branch and fails too.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 9223372036854775807ULL) {
    destino = static_cast<std::int64_t>(v.get<std::uint64_t>());
    return exito();
  }
  return errorDeTipo(v, campo, "int64");
}

Estado decodificarValor(const json& v, const std::string& campo, double& destino) {
  if (v.is_null()) return exito();
  // Integers pass as well: 3 is read as 3.0.
  if (!v.is_number()) return errorDeTipo(v, campo, "float64");
  destino = v.get<double>();
  return exito();
}

namespace {

// Lista de valores de tipo T; null la deja ausente.
template <class T>
Estado decodificarLista(const json& v, const std::string& campo, const char* tipo,
                        std::optional<std::vector<T>>& destino) {
  if (v.is_null()) {
    destino.reset();
    return exito();
  }
  if (!v.is_array()) return errorDeTipo(v, campo, tipo);
  std::vector<T> lista;
  for (const json& e : v) {
    // Starts empty because a null element leaves it untouched: [1,null,3] becomes 1, 0, 3.
    T valor{};
    Estado r = decodificarValor(e, campo, valor);
    // Leaves before destino is assigned, so a bad element keeps the previous list whole.
    if (!r) return r;
    lista.push_back(std::move(valor));
  }
  destino = std::move(lista);
  return exito();
}

}  // namespace

Estado decodificarValor(const json& v, const std::string& campo,
                        std::optional<std::vector<std::string>>& destino) {
  return decodificarLista(v, campo, "[]string", destino);
}

Estado decodificarValor(const json& v, const std::string& campo,
                        std::optional<std::vector<std::int64_t>>& destino) {
  return decodificarLista(v, campo, "[]int64", destino);
}

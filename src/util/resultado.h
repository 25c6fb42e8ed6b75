// Resultado de una operación que puede fallar: el valor o el texto del error.
#pragma once

#include <string>
#include <utility>
#include <variant>

struct Error {
  std::string mensaje;
};

// Valor vacío para las operaciones que solo informan si fallaron.
struct Nada {};

template <class T>
class [[nodiscard]] Resultado {
 public:
  Resultado(T valor) : dato_(std::move(valor)) {}
  Resultado(Error error) : dato_(std::move(error)) {}

  // Verdadero cuando hay valor.
  bool ok() const { return dato_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& valor() & { return std::get<0>(dato_); }
  const T& valor() const& { return std::get<0>(dato_); }
  T&& valor() && { return std::get<0>(std::move(dato_)); }
  const Error& error() const { return std::get<1>(dato_); }
  // El mensaje del error (vacío cuando hay valor).
  std::string mensaje() const { return ok() ? std::string() : error().mensaje; }

 private:
  std::variant<T, Error> dato_;
};

using Estado = Resultado<Nada>;

// Estado correcto.
inline Estado exito() {
  return Nada{};
}

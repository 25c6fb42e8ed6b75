// Resultado de una operación que puede fallar: el valor o el error, con su texto y su tipo.
#pragma once

#include <string>
#include <utility>
#include <variant>

// Tipo de un error, para el llamador que decide según él (como los códigos del Status de
// LevelDB); quien no decide solo lee el texto. Solo hay los que alguien lee.
enum class TipoError {
  otro,
  // El valor de verificación de una entrada cifrada no coincide: la contraseña no es la suya.
  contrasenaIncorrecta,
  // El código de autenticación de los datos cifrados no coincide.
  autenticacion,
  // El archivo de estatus no se pudo guardar: la corrida termina sin escribirlo.
  estatusSinGuardar,
};

struct Error {
  std::string mensaje;
  TipoError tipo = TipoError::otro;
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
  // Verdadero si es un error de ese tipo.
  bool es(TipoError tipo) const { return !ok() && error().tipo == tipo; }

 private:
  std::variant<T, Error> dato_;
};

using Estado = Resultado<Nada>;

// Estado correcto.
inline Estado exito() {
  return Nada{};
}

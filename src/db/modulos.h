// Módulos de una exportación, sus nombres en -modulos y conjuntos de ellos.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/resultado.h"

enum class Modulo : std::uint8_t { General, Expedientes, Agenda, Caja, Archivos };

// Los módulos en su orden fijo: el de la lista de disponibles y el del alcance.
inline constexpr std::array<Modulo, 5> kModulos = {Modulo::General, Modulo::Expedientes,
                                                   Modulo::Agenda, Modulo::Caja, Modulo::Archivos};

// Nombre del módulo en -modulos: "general", "expedientes", "agenda", "caja" o "archivos".
std::string_view nombreModulo(Modulo m);

// El módulo de ese nombre exacto (con mayúsculas y blancos no es ninguno); nada si no es uno.
std::optional<Modulo> moduloDeNombre(std::string_view nombre);

// Un conjunto de módulos, un bit por módulo.
class ConjuntoModulos {
 public:
  // Verdadero si m está en el conjunto.
  bool contiene(Modulo m) const { return bits_.test(indice(m)); }
  // Pone m en el conjunto.
  void agregar(Modulo m) { bits_.set(indice(m)); }
  // Quita m del conjunto.
  void quitar(Modulo m) { bits_.reset(indice(m)); }
  bool operator==(const ConjuntoModulos&) const = default;

 private:
  static std::size_t indice(Modulo m) { return static_cast<std::size_t>(m); }
  std::bitset<kModulos.size()> bits_;
};

// El conjunto con los cinco módulos.
ConjuntoModulos todosLosModulos();

// Los pedazos de -modulos sin blancos en los extremos, sin repetir; error
// "módulo inválido: "x" (disponibles: ...)" con el primero que no es un módulo (también vacío).
Resultado<ConjuntoModulos> validarModulos(const std::vector<std::string>& piezas);

// Los pedazos que son el nombre exacto de un módulo (los demás no cuentan); sin pedazos, todos.
ConjuntoModulos modulosAlcance(const std::vector<std::string>& piezas);

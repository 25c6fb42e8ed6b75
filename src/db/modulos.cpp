/*
 * Translates between Modulo values and their -modulos names, and builds sets from lists of names.
 * Both list readers look names up with moduloDeNombre. They differ on an unknown name:
 * validarModulos stops with an error, modulosAlcance skips it.
 */
#include "db/modulos.h"

#include "util/formato.h"
#include "util/texto.h"

namespace {

// Los nombres en el orden de kModulos.
constexpr std::array<std::string_view, kModulos.size()> kNombres = {"general", "expedientes",
                                                                    "agenda", "caja", "archivos"};

}  // namespace

std::string_view nombreModulo(Modulo m) {
  // The enum value is the index, so Modulo and kNombres must keep the same order.
  return kNombres[static_cast<std::size_t>(m)];
}

std::optional<Modulo> moduloDeNombre(std::string_view nombre) {
  for (Modulo m : kModulos)
    if (nombreModulo(m) == nombre) return m;
  return std::nullopt;
}

ConjuntoModulos todosLosModulos() {
  ConjuntoModulos todos;
  for (Modulo m : kModulos) todos.agregar(m);
  return todos;
}

Resultado<ConjuntoModulos> validarModulos(const std::vector<std::string>& piezas) {
  ConjuntoModulos pedidos;
  for (const std::string& pieza : piezas) {
    // " caja " passes here, but not in modulosAlcance, which does not trim.
    std::string modulo(recortarBlancos(pieza));
    std::optional<Modulo> m = moduloDeNombre(modulo);
    if (!m) {
      std::string disponibles;
      for (std::string_view n : kNombres) {
        if (!disponibles.empty()) disponibles += ", ";
        disponibles += n;
      }
      return Error{formatear("módulo inválido: %s (disponibles: %s)", citar(modulo).c_str(),
                             disponibles.c_str())};
    }
    pedidos.agregar(*m);
  }
  return pedidos;
}

ConjuntoModulos modulosAlcance(const std::vector<std::string>& piezas) {
  // Only an empty list means all; a list of unknown names gives an empty set.
  if (piezas.empty()) return todosLosModulos();
  ConjuntoModulos pedidos;
  for (const std::string& pieza : piezas)
    if (std::optional<Modulo> m = moduloDeNombre(pieza)) pedidos.agregar(*m);
  return pedidos;
}

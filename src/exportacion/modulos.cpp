/*
 * Checks requested module names against the catalogue, stopping at the first unknown one, and
 * returns the accepted names in sorted order.
 */
#include "exportacion/modulos.h"

#include <algorithm>

#include "db/catalogo.h"
#include "util/formato.h"
#include "util/texto.h"

Resultado<std::set<std::string>> validarModulos(const std::vector<std::string>& modulos) {
  std::set<std::string> pedidos;
  for (const std::string& pieza : modulos) {
    std::string modulo(recortarBlancos(pieza));
    if (std::find(modulosDisponibles.begin(), modulosDisponibles.end(), modulo) ==
        modulosDisponibles.end()) {
      // Built only on failure; the empty check leaves the first name without a leading comma.
      std::string disponibles;
      for (const std::string& m : modulosDisponibles)
        disponibles += (disponibles.empty() ? "" : ", ") + m;
      return Error{formatear("módulo inválido: %s (disponibles: %s)", citar(modulo).c_str(),
                             disponibles.c_str())};
    }
    pedidos.insert(modulo);
  }
  return pedidos;
}

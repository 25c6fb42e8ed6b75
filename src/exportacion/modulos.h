// Módulos pedidos de una exportación.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "util/resultado.h"

// Los pedazos de -modulos sin blancos en los extremos, sin repetir; error
// "módulo inválido: "x" (disponibles: ...)" con el primero que no es un módulo (también vacío).
Resultado<std::set<std::string>> validarModulos(const std::vector<std::string>& modulos);

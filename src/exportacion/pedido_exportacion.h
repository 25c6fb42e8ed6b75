// Lo que pide una exportación, ya revisado en la línea de comandos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/modulos.h"
#include "util/resultado.h"

struct PedidoExportacion {
  std::string db;
  std::vector<std::string> textosModulos;  // -modulos cortado en comas, tal cual
  // Los módulos pedidos, o el error de un módulo inválido, que la exportación registra.
  Resultado<ConjuntoModulos> modulos = ConjuntoModulos{};
  std::vector<std::int64_t> medicoIDs;
  std::string password;
};

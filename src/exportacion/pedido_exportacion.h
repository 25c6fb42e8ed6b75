// Lo que pide una exportación, ya revisado en la línea de comandos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PedidoExportacion {
  std::string db;
  std::vector<std::string> modulos;  // -modulos cortado en comas, tal cual
  std::vector<std::int64_t> medicoIDs;
  std::string password;
};

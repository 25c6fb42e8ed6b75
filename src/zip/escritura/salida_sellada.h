// Adonde van los bytes ya sellados (cifrados y autenticados) de una entrada.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/resultado.h"

class SalidaSellada {
 public:
  virtual ~SalidaSellada() = default;
  // Escribe n bytes de datos de la entrada abierta, ya cifrados.
  virtual Estado escribirSellados(const std::uint8_t* datos, std::size_t n) = 0;
};

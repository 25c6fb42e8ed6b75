// Los pies de página que esperan al total de páginas: en bloques comprimidos, para que su
// memoria no crezca con el documento (los pies se parecen mucho entre sí).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "util/resultado.h"

class PiesPendientes {
 public:
  // Agrega el pie de la página siguiente (vacío: sin pie); error si zlib falla.
  Estado agregar(std::string_view pie);
  // Verdadero si la página i (desde 0) tiene pie.
  bool tienePie(std::size_t i) const { return fin_[i] > inicio(i); }
  std::size_t paginas() const { return fin_.size(); }

  // El pie de la página i; las páginas se leen en orden creciente. La vista vale hasta la
  // siguiente lectura.
  Resultado<std::string_view> leer(std::size_t i);

  // Suelta todo.
  void vaciar();

 private:
  std::uint64_t inicio(std::size_t i) const { return i == 0 ? 0 : fin_[i - 1]; }
  Estado cerrarBloque();

  std::deque<std::uint64_t> fin_;            // fin de cada pie en la sucesión de todos
  std::vector<std::string> bloques_;         // bloques cerrados, comprimidos con Flate
  std::vector<std::uint64_t> inicioBloque_;  // dónde empieza cada bloque cerrado
  std::string actual_;                       // bloque abierto, sin comprimir
  std::uint64_t inicioActual_ = 0;
  // Lectura: el último bloque inflado.
  std::size_t bloqueLeido_ = static_cast<std::size_t>(-1);
  std::string leido_;
};

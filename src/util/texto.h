// Blancos ASCII y enteros decimales en textos.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Verdadero para blanco, tabulador, salto de línea, retorno, tabulador vertical y avance de página.
inline bool esBlancoAscii(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// El texto sin blancos ASCII al principio ni al final.
std::string_view recortarBlancos(std::string_view s);

// Entero decimal de 64 bits con un signo opcional ("+7", "-3"); nada si sobra o falta algo.
std::optional<std::int64_t> enteroDecimal(std::string_view s);

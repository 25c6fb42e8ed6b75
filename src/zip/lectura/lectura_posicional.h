// Lectura de un archivo abierto en una posición dada, sin pasar de su tamaño conocido.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/resultado.h"

// Un archivo abierto para leerlo por posiciones; tamano es el que tenía al abrirlo.
struct ArchivoPosicional {
  int fd = -1;
  std::uint64_t tamano = 0;
};

// Verdadero si [pos, pos + n) cabe en [0, limite) sin desbordar.
constexpr bool cabeEn(std::uint64_t pos, std::uint64_t n, std::uint64_t limite) {
  return pos <= limite && n <= limite - pos;
}

// Lee exactamente n bytes desde pos; error si el tramo pasa del tamaño conocido o si el archivo
// se acortó.
Estado leerEn(const ArchivoPosicional& a, std::uint64_t pos, void* datos, std::size_t n);

// Contenidos de muestra para las pruebas: incompresibles y compresibles, siempre los mismos.
#pragma once

#include <cstddef>
#include <string>

// Bytes pseudoaleatorios (incompresibles) deterministas.
std::string bytesAleatorios(std::size_t n, unsigned semilla);

// Texto compresible de unos n bytes.
std::string textoRepetido(std::size_t n);

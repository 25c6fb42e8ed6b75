// Decodificación y codificación de UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Largo de la secuencia UTF-8 válida que empieza en i (0 si no es válida) y su punto de código.
std::size_t decodificarUtf8(std::string_view s, std::size_t i, char32_t& cp);

// Puntos de código de s; cada byte de una secuencia inválida da U+FFFD.
void aPuntosDeCodigo(std::string_view s, std::u32string& salida);

// Agrega el punto de código c en UTF-8.
void agregarUtf8(std::string& s, char32_t c);

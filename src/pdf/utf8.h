// Conversión entre UTF-8 y puntos de código.
#pragma once

#include <string>
#include <string_view>

// Decodifica s; cada byte de una secuencia inválida da U+FFFD.
void decodificarUTF8(std::string_view s, std::u32string& salida);

// Agrega el punto de código c en UTF-8.
void agregarUTF8(std::string& s, char32_t c);

// Decodificación de UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

// Largo de la secuencia UTF-8 válida que empieza en i (0 si no es válida) y su punto de código.
std::size_t decodificarUtf8(std::string_view s, std::size_t i, char32_t& cp);

// Formas de texto de valores para mensajes (%q, %v).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Escape con barra de comillas dobles, barra, \n, \r y \t, y con controlesC también de \a, \b,
// \f y \v; nulo para cualquier otro byte.
const char* escapeConBarra(unsigned char c, bool controlesC);

// Texto entre comillas dobles con escapes para comillas, barras y no imprimibles (%q).
std::string citar(const std::string& s);

// Lista como "[a b c]" (%v); una lista vacía da "[]".
std::string textoLista(const std::vector<std::int64_t>& lista);
std::string textoLista(const std::vector<std::string>& lista);

// printf a un std::string.
std::string formatear(const char* formato, ...) __attribute__((format(printf, 1, 2)));

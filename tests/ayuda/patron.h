// Comparación de textos con un patrón simple: '#' es un dígito, '*' cualquier secuencia.
#pragma once

#include <string>

// Verdadero si texto coincide entero con patron.
bool coincide(const std::string& texto, const std::string& patron);

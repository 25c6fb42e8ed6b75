// Texto de las celdas de un resultado: números de punto flotante y saneado para PDF.
#pragma once

#include <string>
#include <string_view>

// Reemplaza por U+FFFD los caracteres desde U+10000 y cada byte que no sea UTF-8 válido.
std::string sanearTextoPDF(std::string_view s);

// Forma decimal más corta que relee el mismo double; exponente si es < -4 o >= 6 (1e+06).
std::string textoDoble(double v);

// Igual que textoDoble con la precisión de un float.
std::string textoFloat(float v);

// Recorte de blancos, minúsculas y mayúsculas de textos UTF-8 según Unicode.
#pragma once

#include <string>
#include <string_view>

// Verdadero si el punto de código es un blanco de Unicode (propiedad White_Space).
bool esBlancoUnicode(char32_t cp);

// El texto sin blancos de Unicode al principio ni al final.
std::string_view recortarBlancosUnicode(std::string_view s);

// El texto en minúsculas de Unicode, carácter por carácter; los bytes inválidos quedan igual.
std::string minusculasUnicode(std::string_view s);

// El texto en mayúsculas de Unicode, carácter por carácter; los bytes inválidos quedan igual.
std::string mayusculasUnicode(std::string_view s);

// Ayudas de las pruebas del archivo cifrado.
#pragma once

#include <string>

// Campo extra de ruta Unicode (0x7075) que espera un nombre UTF-8 válido que no es ASCII: versión
// 1, CRC-32 del nombre y el nombre; vacío para un nombre ASCII.
std::string rutaUnicodeEsperada(const std::string& nombre);

// Campo extra Info-ZIP de ruta Unicode (0x7075): repite en UTF-8 un nombre guardado sin el bit 11,
// para los lectores que leen esos nombres en la página de códigos de DOS.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Verdadero si nombre lleva el campo: tiene algún byte fuera de ASCII y es UTF-8 válido (el campo
// afirma UTF-8; un nombre que no lo es se queda sin él).
bool llevaRutaUnicode(std::string_view nombre);

// El campo completo de nombre: identificador 0x7075, largo, versión 1, CRC-32 de los bytes del
// nombre y el mismo nombre (9 bytes más el nombre). Vacío si el nombre no lleva el campo o si el
// campo pasaría de maximo bytes.
std::string extraRutaUnicode(std::string_view nombre, std::size_t maximo);

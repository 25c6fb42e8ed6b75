// Campo extra Info-ZIP de ruta Unicode (0x7075): repite en UTF-8 un nombre guardado sin el bit 11,
// para los lectores que leen esos nombres en la página de códigos de DOS.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zip/formato/formato_zip.h"

// Lo más que mide el campo en una entrada del archivo: lo que dejan en los 16 bits del largo de los
// campos extra el campo AES (11 bytes) y el ZIP64 más largo del directorio central (28).
inline constexpr std::size_t kLargoRutaUnicodeMaximo = kMax16 - (4 + kLargoDatosAes) - (4 + 24);

// Verdadero si nombre lleva el campo: tiene algún byte fuera de ASCII y es UTF-8 válido (el campo
// afirma UTF-8; un nombre que no lo es se queda sin él).
bool llevaRutaUnicode(std::string_view nombre);

// Verdadero si la entrada del archivo llamada nombre lleva el campo: el nombre lo lleva y el campo
// cabe en kLargoRutaUnicodeMaximo (uno más largo va sin él, igual en los dos encabezados).
bool entradaLlevaRutaUnicode(std::string_view nombre);

// El campo completo de la entrada nombre: identificador 0x7075, largo, versión 1, CRC-32 de los
// bytes del nombre y el mismo nombre (9 bytes más el nombre). Vacío si la entrada no lo lleva.
std::string extraRutaUnicode(std::string_view nombre);

// Verdadero si datos (el campo sin identificador ni largo) es la ruta Unicode de nombre: versión 1,
// el CRC-32 de nombre y los mismos bytes. Es el nombre que muestran y extraen 7-Zip y unzip.
bool esRutaUnicodeDe(std::string_view datos, std::string_view nombre);

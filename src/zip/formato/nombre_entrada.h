// Nombres de entrada que un extractor no escribiría tal cual dentro de su carpeta.
#pragma once

#include <string_view>

// Por qué nombre no sirve como nombre de una entrada (un texto fijo), o nullptr si sirve. No
// sirven: el nombre vacío, uno con un byte nulo o que no es UTF-8 válido, una ruta absoluta ("/" o
// "\" al comienzo), una letra de unidad ("C:") y un segmento ".." entre "/" o "\" (en Windows, "\"
// separa carpetas). Una "\" dentro de un nombre es válida.
const char* problemaNombreEntrada(std::string_view nombre);

// Archivos ZIP dañados a propósito a partir de uno bueno: entradas quitadas o injertadas con sus
// desplazamientos corregidos, para que solo falle lo que la prueba quiere (sin ZIP64).
#pragma once

#include <string>

#include "ayuda/lector_zip.h"

// Bytes del archivo ruta sin la entrada i (encabezado local, datos, descriptor y registro central).
std::string quitarEntrada(const std::string& ruta, std::size_t i);

// Bytes del archivo ruta con la entrada i del archivo otro agregada al final de sus entradas.
std::string injertarEntrada(const std::string& ruta, const std::string& otro, std::size_t i);

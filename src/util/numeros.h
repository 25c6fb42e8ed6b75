// Redondeo y unidades de los números que reporta el programa.
#pragma once

#include <cstdint>

// v redondeado a dos decimales, mitades lejos de cero (0.125 da 0.13).
double redondear2(double v);

// Bytes como megabytes de 1,048,576 bytes con dos decimales.
double bytesAMB(std::uint64_t b);

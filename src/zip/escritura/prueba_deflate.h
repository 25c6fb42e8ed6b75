// Prueba de Deflate que decide si una entrada va en bloques almacenados (datos ya comprimidos).
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/compresor_deflate.h"
#include "util/resultado.h"

// Bytes del comienzo de cada archivo que se prueban con Deflate (el archivo entero si es menor).
constexpr std::size_t kMuestraPrueba = 64 * 1024;
// Si lo comprimido llega a este porcentaje de lo original (ahorro menor al 2 %), la entrada se
// guarda en bloques almacenados.
constexpr std::uint64_t kUmbralAlmacenarPorCiento = 98;

// Verdadero si original bytes que Deflate deja en comprimido ahorran menos del 2 %; nunca para
// original 0 (una entrada vacía conserva su flujo Deflate vacío).
bool convieneAlmacenar(std::uint64_t original, std::uint64_t comprimido);

// Bytes que sumaría la salida de c, desde su comienzo, si su flujo terminara ahora (lo termina
// una copia); c queda igual.
Resultado<std::uint64_t> tamanoAlTerminar(CompresorDeflate& c);

// La salida estándar del proceso: que exista como descriptor y que lo escrito llegue entero.
#pragma once

#include <string_view>

#include "util/resultado.h"

// Abre /dev/null solo para leer en la entrada, la salida y el error estándar que lleguen cerrados:
// ningún archivo que el proceso abra cae en ellos, y escribir en una salida cerrada sigue fallando.
// Se llama al comienzo del proceso, antes de abrir nada.
void ocuparDescriptoresEstandar();

// Escribe datos entero en la salida estándar y la cierra; error "No se pudo escribir la salida
// estándar: ..." si una escritura o el cierre fallan (disco lleno, salida cerrada).
Estado escribirSalidaEstandar(std::string_view datos);

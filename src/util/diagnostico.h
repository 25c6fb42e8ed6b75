// Líneas de diagnóstico en el error estándar, fuera de la bitácora.
#pragma once

#include <string>

// La línea de diagnóstico: fecha local "AAAA/MM/DD hh:mm:ss", un blanco, el mensaje y "\n".
std::string lineaDiagnostico(const std::string& mensaje);

// Escribe en el error estándar la fecha local "AAAA/MM/DD hh:mm:ss", un blanco y el mensaje.
void diagnostico(const std::string& mensaje);

// Llama a fn (si no es nula) antes de escribir cada línea de diagnóstico: quien dibuja en el error
// estándar borra allí lo suyo.
void fijarAntesDeDiagnostico(void (*fn)());

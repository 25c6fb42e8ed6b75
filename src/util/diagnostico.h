// Líneas de diagnóstico en el error estándar, fuera de la bitácora.
#pragma once

#include <string>

// Escribe en el error estándar la fecha local "AAAA/MM/DD hh:mm:ss", un blanco y el mensaje.
void diagnostico(const std::string& mensaje);

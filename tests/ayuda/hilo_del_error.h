// Qué hilo guarda el registro "ERROR" del estatus: el que lo pide aquí (el flujo principal de la
// prueba) u otro.
#pragma once

#include <string>

// Desde ahora, cuando se guarde un registro "ERROR", escribe en ruta "principal" si lo guarda el
// hilo que llamó, u "otro". Sigue los guardados con observarEstatus.
void anotarHiloDelError(const std::string& ruta);

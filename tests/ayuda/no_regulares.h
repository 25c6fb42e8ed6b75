// Archivos no regulares para las pruebas: un FIFO sin escritor y un socket Unix sin nadie que
// escuche.
#pragma once

#include <string>

// Crea un FIFO en ruta; falla la prueba si no se puede.
void crearFifo(const std::string& ruta);

// Crea en ruta el archivo de un socket Unix (ligado y cerrado); falla la prueba si no se puede.
void crearSocket(const std::string& ruta);

// Modo de permisos (los 12 bits bajos) de ruta sin seguir enlaces; -1 si no se puede examinar.
int permisos(const std::string& ruta);

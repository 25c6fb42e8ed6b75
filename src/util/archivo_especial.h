// Archivos especiales (FIFO, socket, dispositivo): ni se archivan ni se cuentan.
#pragma once

#include <sys/stat.h>

#include <string>

// Verdadero si el modo es el de un FIFO, un socket o un dispositivo.
bool esModoEspecial(mode_t modo);

// Verdadero si la entrada ruta, examinada con lstat en st, es especial o un enlace simbólico a
// una especial. Un enlace roto o a una carpeta no es especial.
bool esEntradaEspecial(const std::string& ruta, const struct stat& st);

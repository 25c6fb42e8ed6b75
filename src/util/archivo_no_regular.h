// Archivos que no son regulares (FIFO, socket, dispositivo): ni se archivan ni se cuentan.
#pragma once

#include <sys/stat.h>

#include <string>

// Verdadero si el modo es el de un FIFO, un socket o un dispositivo.
bool esModoNoRegular(mode_t modo);

// Verdadero si la entrada ruta, examinada con lstat en st, no es regular o es un enlace simbólico a
// uno así. Un enlace roto o a una carpeta no cuenta como tal.
bool esEntradaNoRegular(const std::string& ruta, const struct stat& st);

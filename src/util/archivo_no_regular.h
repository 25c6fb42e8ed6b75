// Archivos que no son regulares (FIFO, socket, dispositivo): ni se archivan ni se cuentan.
#pragma once

#include <sys/stat.h>

// Verdadero si el modo es el de un FIFO, un socket o un dispositivo.
bool esModoNoRegular(mode_t modo);

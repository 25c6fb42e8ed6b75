// Texto de error de OpenSSL para el archivo cifrado.
#pragma once

#include <string>

// "zip: <que>" con el primer error de la cola de OpenSSL, si hay; vacía la cola.
std::string errorOpenSSL(const char* que);

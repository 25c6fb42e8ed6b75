// Compresión en el hilo que llama: cada archivo se lee, comprime, cifra y escribe en orden.
#pragma once

#include <string>

#include "util/resultado.h"
#include "zip/escritura/escritor_zip.h"

// Agrega a w cada archivo bajo origen con el prefijo de nombre prefijo, cifrado con password, sin
// otros hilos; devuelve el primer error.
Estado agregarCarpetaEnUnHilo(EscritorZip& w, const std::string& origen, const std::string& prefijo,
                              const std::string& password);

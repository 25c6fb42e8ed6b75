// Compresión en varios hilos: bloques Deflate independientes unidos en un solo flujo, en orden.
#pragma once

#include <string>

#include "util/resultado.h"
#include "zip/escritor_zip.h"

// Agrega a w cada archivo bajo origen con el prefijo de nombre prefijo, cifrado con password:
// hilos hilos derivan claves y comprimen bloques de 128 KiB (con los 32 KiB anteriores como
// diccionario) mientras este hilo lee, cifra lo comprimido, autentica y escribe en orden. Con la
// vía rápida de w, el hilo que comprime el primer bloque de un archivo lo prueba
// (zip/prueba_deflate.h); si el archivo va almacenado, los hilos cifran (AES en modo contador) sus
// bloques de 128 KiB, cada uno en su posición, y este hilo arma los bloques almacenados, cifra sus
// encabezados, autentica y escribe. Devuelve el primer error.
Estado agregarCarpetaEnParalelo(EscritorZip& w, const std::string& origen,
                                const std::string& prefijo, const std::string& password, int hilos);

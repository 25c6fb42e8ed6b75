// Compresión en varios hilos: bloques Deflate independientes unidos en un solo flujo, en orden.
#pragma once

#include <cstddef>
#include <string>

#include "util/resultado.h"
#include "zip/escritura/escritor_zip.h"

// Datos leídos por trabajo de compresión. Cada bloque comprimido prepara antes su diccionario (32
// KiB): con bloques grandes ese costo casi no se nota.
constexpr std::size_t kBloqueParalelo = 512 * 1024;

// Agrega a w cada archivo bajo origen con el prefijo de nombre prefijo, cifrado con password:
// hilos hilos derivan claves y comprimen bloques de kBloqueParalelo bytes (con los 32 KiB
// anteriores como diccionario) mientras este hilo lee y escribe en orden, y hace los trabajos que
// les sobran mientras espera. Con la vía rápida de w, el hilo que comprime el primer bloque de un
// archivo lo prueba (zip/escritura/prueba_deflate.h); los bloques siguientes solo se resumen
// (SHA-256) hasta esa decisión. Si el archivo va almacenado, los hilos arman sus bloques
// almacenados y los cifran (AES en modo contador), cada uno en su posición. Cada entrada se sella
// en orden donde sus bloques terminan: el hilo que deja listo el bloque que le toca cifra lo
// comprimido y autentica (HMAC). Devuelve el primer error.
Estado agregarCarpetaEnParalelo(EscritorZip& w, const std::string& origen,
                                const std::string& prefijo, const std::string& password, int hilos);

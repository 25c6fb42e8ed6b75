// Compresión en varios hilos: bloques Deflate independientes unidos en un solo flujo, en orden.
#pragma once

#include <string>

#include "util/resultado.h"
#include "zip/escritor_zip.h"

// Nombre de la entrada de rel bajo prefijo ("prefijo/rel"; prefijo solo si rel está vacía).
std::string nombreEntradaZip(const std::string& prefijo, const std::string& rel);

// Verdadero si el archivo (siguiendo enlaces) es tan grande que su entrada necesita ZIP64.
bool entradaNecesitaZip64(const std::string& ruta);

// agregarCarpetaAlZip con hilos hilos que derivan claves y comprimen bloques de 128 KiB (con los
// 32 KiB anteriores como diccionario) mientras este hilo lee, cifra y escribe en orden.
Estado agregarCarpetaEnParalelo(EscritorZip& w, const std::string& origen,
                                const std::string& prefijo, const std::string& password, int hilos);

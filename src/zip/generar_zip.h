// Archivo cifrado de una exportación: exportaciones/<db>.zip.
#pragma once

#include <string>

#include "util/resultado.h"
#include "zip/escritor_zip.h"

// Hilos de compresión por omisión: dos cuando la máquina tiene al menos dos núcleos.
int hilosZipPorOmision();

// Escribe exportaciones/<db>.zip con baseDir bajo "<db>_Registros" y, si rutaCliente no está
// vacía, rutaCliente bajo "<db>_Archivos"; cada entrada cifrada con password. Si falla, el archivo
// se borra y se devuelve el primer error.
Estado generarZIP(const std::string& baseDir, const std::string& dbName,
                  const std::string& rutaCliente, const std::string& password);
// Igual, con hilos hilos de compresión (1: todo en el hilo que llama).
Estado generarZIP(const std::string& baseDir, const std::string& dbName,
                  const std::string& rutaCliente, const std::string& password, int hilos);

// Agrega cada archivo bajo origen a w con el prefijo de nombre prefijo, en el orden del recorrido;
// devuelve el primer error.
Estado agregarCarpetaAlZip(EscritorZip& w, const std::string& origen, const std::string& prefijo,
                           const std::string& password);

// Archivo cifrado de una exportación: exportaciones/<db>.zip.
#pragma once

#include <string>

#include "util/resultado.h"

// Hilos de compresión por omisión: dos cuando la máquina tiene al menos dos núcleos.
int hilosZipPorOmision();

// Escribe exportaciones/<db>.zip (dos hilos de compresión si la máquina tiene dos núcleos o más)
// con baseDir bajo "<db>_Registros" y, si rutaCliente no está vacía, rutaCliente bajo
// "<db>_Archivos" y, al final, la lista "SHA256SUMS.txt" con el SHA-256 de cada entrada; cada
// entrada cifrada con password. Se escribe en un temporal oculto que toma el
// nombre final al terminar; si falla, no queda nada y se devuelve el primer error.
Estado generarZIP(const std::string& baseDir, const std::string& dbName,
                  const std::string& rutaCliente, const std::string& password);
// Igual, con hilos hilos de compresión (1: todo en el hilo que llama). viaRapida falso (solo
// pruebas y benchmarks): también los datos ya comprimidos pasan por Deflate (zip/escritor_zip.h).
Estado generarZIP(const std::string& baseDir, const std::string& dbName,
                  const std::string& rutaCliente, const std::string& password, int hilos,
                  bool viaRapida = true);

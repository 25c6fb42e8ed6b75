// Las carpetas que van al archivo cifrado de una exportación y sus nombres dentro de él, y la
// carpeta de archivos del cliente.
#pragma once

#include <string>
#include <vector>

#include "zip/generar_zip.h"

// Los reportes de baseDir bajo "<db>_Registros" y, si rutaCliente no está vacía, los archivos del
// cliente bajo "<db>_Archivos".
std::vector<CarpetaZip> carpetasDelArchivo(const std::string& db, const std::string& baseDir,
                                           const std::string& rutaCliente);

// clientesDir/dbName si existe; si no clientesDir/DBNAME (mayúsculas de Unicode); si no, vacío.
std::string resolverCarpetaCliente(const std::string& clientesDir, const std::string& dbName);

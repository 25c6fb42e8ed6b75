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

// Las rutas donde se busca la carpeta del cliente, en orden: clientesDir/dbName y
// clientesDir/DBNAME (mayúsculas de Unicode); una sola si coinciden.
std::vector<std::string> rutasCarpetaCliente(const std::string& clientesDir,
                                             const std::string& dbName);

// La primera de rutasCarpetaCliente que existe; si ninguna, vacío.
std::string resolverCarpetaCliente(const std::string& clientesDir, const std::string& dbName);

// El aviso de que no hay carpeta del cliente, con las rutas buscadas (sin "INFO ").
std::string avisoSinCarpetaCliente(const std::string& clientesDir, const std::string& dbName);

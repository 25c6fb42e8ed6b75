// Bitácora de la exportación: una línea por evento, sin búfer.
#pragma once

#include <string>
#include <vector>

// Abre (trunca) la bitácora en rutaLog; si falla, avisa y escribe en el error estándar.
void iniciarLog(const std::string& rutaLog);

// Cierra el archivo de la bitácora si está abierto.
void cerrarLog();

// Verdadero si las líneas van al error estándar porque la bitácora no se pudo abrir.
bool bitacoraEnErrorEstandar();

// Escribe "[fecha] nivel mensaje" en una sola escritura; no hace nada sin bitácora.
void escribirLog(const std::string& nivel, const std::string& mensaje);

// Nivel "INFO ".
void logInfo(const std::string& mensaje);

// Nivel "ERROR".
void logError(const std::string& mensaje);

// Nivel "ERROR", y la última línea: desde ella la bitácora no escribe más.
void logErrorFinal(const std::string& mensaje);

// Nivel "SQL  ": la sentencia en una línea y, si hay, " -- args: [a b]".
void logSQL(const std::string& query, const std::vector<std::string>& args);

// La sentencia en una sola línea, con un blanco entre palabras.
std::string colapsarEspacios(const std::string& texto);

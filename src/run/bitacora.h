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

// Una línea que un hilo retuvo en lugar de escribirla: su nivel y su mensaje, aún sin fecha.
struct LineaRetenida {
  std::string nivel;
  std::string mensaje;
};
using LineasRetenidas = std::vector<LineaRetenida>;

// Desde ahora las líneas de este hilo (salvo la final de error) se agregan a destino en lugar de
// escribirse; con nulo vuelven a escribirse.
void retenerLineas(LineasRetenidas* destino);

// Escribe las líneas en su orden, cada una con la fecha de ahora, todas en una escritura, aunque
// este hilo retenga las suyas.
void escribirRetenidas(const LineasRetenidas& lineas);

// Nivel "SQL  ": la sentencia en una línea y, si hay, " -- args: [a b]".
void logSQL(const std::string& query, const std::vector<std::string>& args);

// Como logSQL, con la sentencia ya en una línea (la de colapsarEspacios).
void logSQLEnUnaLinea(const std::string& enUnaLinea, const std::vector<std::string>& args);

// La sentencia en una sola línea, con un blanco entre palabras.
std::string colapsarEspacios(const std::string& texto);

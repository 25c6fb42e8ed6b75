// Ejecución de sentencias preparadas con parámetros y lectura del resultado como texto.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "db/conexion.h"
#include "db/resultado_consulta.h"
#include "util/resultado.h"

// Valor ligado a un "?": texto o entero.
using ArgumentoSQL = std::variant<std::string, std::int64_t>;

// Quien recibe un resultado por partes: primero sus etiquetas (una vez, también sin filas), luego
// cada fila según llega del servidor, con las etiquetas compartidas. Mientras recibe, la conexión
// no admite otra sentencia.
struct ReceptorFilas {
  std::function<void(const std::vector<std::string>& cols)> columnas;
  std::function<void(Fila fila)> fila;
};

// Registra la sentencia como logSQL, la ejecuta con args ligados y entrega sus filas una a una al
// receptor sin guardar el resultado; devuelve el error del cliente si algo falla, también a mitad
// de las filas (las ya entregadas quedan entregadas).
Estado ejecutarQueryPorFilas(ConexionDB& db, const std::string& query,
                             const std::vector<ArgumentoSQL>& args, const ReceptorFilas& receptor);

// Registra la sentencia como logSQL, la ejecuta con args ligados y lee todo el resultado;
// devuelve el error del cliente si algo falla.
Resultado<ResultadoConsulta> ejecutarQueryResultado(ConexionDB& db, const std::string& query,
                                                    const std::vector<ArgumentoSQL>& args = {});

// Como ejecutarQueryResultado, pero un error termina el proceso por logFatal.
ResultadoConsulta ejecutarQuery(ConexionDB& db, const std::string& query,
                                const std::vector<ArgumentoSQL>& args = {});

// Ejecución de sentencias preparadas con parámetros y lectura del resultado como texto.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "db/conexion.h"
#include "db/resultado_consulta.h"
#include "util/resultado.h"

// Valor ligado a un "?": texto o entero.
using ArgumentoSQL = std::variant<std::string, std::int64_t>;

// Registra la sentencia con logSQL, la ejecuta con args ligados y lee todo el resultado;
// devuelve el error del cliente si algo falla.
Resultado<ResultadoConsulta> ejecutarQueryResultado(ConexionDB& db, const std::string& query,
                                                    const std::vector<ArgumentoSQL>& args = {});

// Como ejecutarQueryResultado, pero un error termina el proceso por logFatal.
ResultadoConsulta ejecutarQuery(ConexionDB& db, const std::string& query,
                                const std::vector<ArgumentoSQL>& args = {});

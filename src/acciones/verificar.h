// Acción verificar: revisa exportaciones/<db>.zip entrada por entrada y contra su lista de SHA-256.
#pragma once

#include <cstddef>
#include <string>

#include "acciones/eliminar.h"
#include "zip/lectura/verificacion_zip.h"

// Cuántos errores del informe se imprimen, los primeros; "total_errores" los cuenta a todos.
inline constexpr std::size_t kMaximoErroresImpresos = kErroresGuardados;

// Documento JSON indentado del informe: "db", "entradas", "correctas", "total_errores" y "errores"
// (si hay; hasta kMaximoErroresImpresos), "aviso" (sin lista, que además es un error) y "valido".
std::string serializarVerificacion(const std::string& dbName, const InformeVerificacion& inf);

// Revisa exportaciones/<db>.zip con password e imprime el informe; estado 0 si el archivo es
// válido y 1 si no. Rehúsa mientras se exporta <db>; no toca el estatus ni la bitácora.
SalidaAccion verificarExportacion(const std::string& dbName, const std::string& password);

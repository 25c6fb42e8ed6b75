// Acción verificar: revisa exportaciones/<db>.zip entrada por entrada y contra su lista de SHA-256.
#pragma once

#include <string>

#include "acciones/eliminar.h"
#include "zip/verificacion_zip.h"

// Documento JSON indentado del informe: "db", "entradas", "correctas", "errores" (si hay),
// "aviso" (sin lista) y "valido".
std::string serializarVerificacion(const std::string& dbName, const InformeVerificacion& inf);

// Revisa exportaciones/<db>.zip con password e imprime el informe; estado 0 si el archivo es
// válido y 1 si no. Rehúsa mientras se exporta <db>; no toca el estatus ni la bitácora.
SalidaAccion verificarExportacion(const std::string& dbName, const std::string& password);

// Archivos que el programa guarda en exportaciones, aparte de las exportaciones de cada base.
#pragma once

#include <string>

inline const char* const kDirExportaciones = "exportaciones";
inline const char* const kRutaEstatus = "exportaciones/estatus.json";
// El temporal del estatus agrega el pid a este prefijo (el que le da reemplazarArchivo).
inline const char* const kPrefijoTemporalEstatus = "exportaciones/.estatus.json.";
inline const char* const kRutaBitacora = "exportaciones/exportacion.log";
// Candado de una exportación a la vez por carpeta de trabajo; guarda el nombre de la base.
inline const char* const kRutaCandado = "exportaciones/.exportacion.candado";
// Reserva de disco para poder escribir el estatus de error con el disco lleno.
inline const char* const kRutaReserva = "exportaciones/.exportacion.reserva";

// Verdadero si nombre, como elemento de exportaciones, es uno de los archivos de arriba.
bool esArchivoPropio(const std::string& nombre);

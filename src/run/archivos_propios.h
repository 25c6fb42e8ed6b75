// Archivos que el programa guarda en exportaciones, aparte de las exportaciones de cada base.
#pragma once

#include <string>

inline const char* const kDirExportaciones = "exportaciones";
inline const char* const kRutaEstatus = "exportaciones/estatus.json";
// El temporal del estatus agrega el pid y un número a este prefijo (el que le da
// reemplazarArchivo).
inline const char* const kPrefijoTemporalEstatus = "exportaciones/.estatus.json.";
inline const char* const kRutaBitacora = "exportaciones/exportacion.log";
// Candado de una exportación a la vez por carpeta de trabajo.
inline const char* const kRutaCandado = "exportaciones/.exportacion.candado";
// Candado de mantenimiento: eliminar y la reparación del estatus lo tienen mientras tocan archivos;
// una exportación que empieza lo toma hasta escribir su primer estatus.
inline const char* const kRutaCandadoMantenimiento = "exportaciones/.mantenimiento.candado";
// Base que exporta quien tiene el candado (válida solo mientras tiene su propio candado), y el
// temporal en que se escribe antes de renombrarlo.
inline const char* const kRutaBaseExportada = "exportaciones/.exportacion.base";
inline const char* const kRutaBaseTemporal = "exportaciones/.exportacion.base.tmp";
// Reserva de disco para poder escribir el estatus de error con el disco lleno.
inline const char* const kRutaReserva = "exportaciones/.exportacion.reserva";

// La carpeta de los reportes de la base db y su archivo cifrado: exportaciones/<db> y
// exportaciones/<db>.zip.
std::string carpetaDeExportacion(const std::string& db);
std::string archivoDeExportacion(const std::string& db);

// Verdadero si nombre, como elemento de exportaciones, es uno de los archivos de arriba.
bool esArchivoPropio(const std::string& nombre);

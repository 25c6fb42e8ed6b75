// Una exportación a la vez por carpeta de trabajo, y la base que exporta quien la tiene.
#pragma once

#include <optional>
#include <string>

#include "util/descriptor_archivo.h"
#include "util/resultado.h"

// Toma el candado de la carpeta de trabajo y anuncia db (los dos pasos de abajo). Error si otra
// exportación de esta carpeta lo tiene; si el candado no se puede crear, sigue sin él.
Estado tomarCandadoExportacion(const std::string& db);

// Toma hasta el fin del proceso el candado de escritura (fcntl, de la descripción abierta) sobre
// exportaciones/.exportacion.candado; error si otro proceso lo tiene. Si el archivo no se puede
// crear o no admite candados, sigue sin él.
Estado tomarCandado();

// Con el candado tomado, publica db en exportaciones/.exportacion.base: lo escribe en un
// temporal, toma un candado sobre él y lo renombra. Un archivo de base con candado es siempre el
// de una exportación viva, ya escrito. Error si no se pudo publicar.
Estado anunciarBaseExportada(const std::string& db);

// Verdadero si otro proceso está exportando db en esta carpeta de trabajo. Solo consulta los
// candados, nunca toma uno, así que no puede hacer fallar a una exportación que empieza. Con el
// candado tomado y la base aún sin anunciar espera un momento; si sigue sin anunciar, responde
// verdadero (no se sabe cuál se exporta).
bool exportacionEnCurso(const std::string& db);

// Verdadero si algún proceso exporta en esta carpeta de trabajo (tiene el candado); nada si no
// se puede saber (sin candados en este sistema de archivos).
std::optional<bool> algunaExportacionEnCurso();

// Segundos que una acción espera el candado de mantenimiento.
inline constexpr double kEsperaMantenimiento = 30;

// Toma el candado de mantenimiento esperando hasta segundos (0: sin esperar); se suelta al
// cerrar el descriptor. Error si sigue ocupado. Si el archivo no se puede crear o no admite
// candados, devuelve un descriptor cerrado (se sigue sin él).
Resultado<DescriptorArchivo> tomarMantenimiento(double segundos);

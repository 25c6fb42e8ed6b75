// Una exportación a la vez por carpeta de trabajo (flock sobre un archivo de exportaciones).
#pragma once

#include <string>

#include "util/resultado.h"

// Toma el candado para exportar db hasta el fin del proceso y anota db en él; error si otra
// exportación de esta carpeta lo tiene. Si el candado no se puede crear, sigue sin él.
Estado tomarCandadoExportacion(const std::string& db);

// Verdadero si otro proceso está exportando db en esta carpeta de trabajo.
bool exportacionEnCurso(const std::string& db);

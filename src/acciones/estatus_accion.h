// Acción estatus: imprime el último estatus.
#pragma once

#include "acciones/eliminar.h"

// Mensaje del registro de una exportación que terminó sin registrar su fin.
inline const char* const kMensajeInterrumpida =
    "La exportación se interrumpió: el proceso terminó sin registrar su fin";

// El registro de consultarEstatus en la forma del archivo, con salto de línea. Si dice
// "EN_PROCESO" y nadie exporta, lo informa "ERROR" con kMensajeInterrumpida y lo guarda así (si el
// candado de mantenimiento no sirve, no lo guarda y lo dice en una línea de error). Si el candado
// de exportación no sirve, una línea de error y código 1: no se sabe si la exportación vive.
SalidaAccion accionEstatus();

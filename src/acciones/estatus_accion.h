// Acción estatus: imprime el último estatus.
#pragma once

#include "acciones/eliminar.h"

// Mensaje del registro de una exportación que terminó sin registrar su fin.
inline const char* const kMensajeInterrumpida =
    "La exportación se interrumpió: el proceso terminó sin registrar su fin";

// El registro de consultarEstatus en la forma del archivo, con salto de línea. Si dice
// "EN_PROCESO" y nadie exporta, lo deja "ERROR" con kMensajeInterrumpida, también en el archivo.
SalidaAccion accionEstatus();

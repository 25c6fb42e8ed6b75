// Acción estatus: imprime el último estatus.
#pragma once

#include "acciones/eliminar.h"

// El registro de consultarEstatus en la forma del archivo, con salto de línea.
SalidaAccion accionEstatus();

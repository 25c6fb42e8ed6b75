// Comienzo de una exportación: lo que se hace antes de abrir la bitácora.
#pragma once

#include "exportacion/pedido_exportacion.h"
#include "util/resultado.h"

// Toma el candado de exportación de la carpeta de trabajo, espera a que termine un borrado en
// curso, reserva disco y escribe el primer estatus "EN_PROCESO" del pedido. Error (para una línea
// de diagnóstico) si otra exportación o acción lo impide, o si un candado o la reserva no sirven:
// el estatus y la bitácora no se tocan.
Estado iniciarExportacion(const PedidoExportacion& pedido);

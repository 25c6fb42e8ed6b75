// Exportación completa de una base de datos.
#pragma once

#include "exportacion/pedido_exportacion.h"

// Exporta los módulos pedidos; todo error termina el proceso por logFatal.
void exportarExpedientes(const PedidoExportacion& pedido);

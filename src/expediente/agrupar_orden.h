// Agrupación de resultados de una fila por orden y línea de detalle (análisis, estudios,
// historias clínicas) en una entrada por orden.
#pragma once

#include <string>
#include <vector>

#include "db/resultado_consulta.h"
#include "reportes/registro_expediente.h"

// Una entrada por "_id_orden", en orden de primera aparición, con sus celdas y su clave de orden
// tomadas de su primera fila y una subentrada por fila. Las columnas antes de "_detalle" son las
// de la orden y las de después las del detalle (sin las ocultas). Las entradas se refieren a las
// filas de rows, que no se copian ni cambian.
std::vector<registroExpediente> agruparPorOrden(const std::vector<std::string>& cols,
                                                const std::vector<Fila>& rows,
                                                const std::string& etiquetaBase);

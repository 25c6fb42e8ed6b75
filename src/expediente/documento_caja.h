// El documento de caja de un paciente: resumen, cargos, abonos y cotizaciones.
#pragma once

#include <string>

#include "expediente/contexto_exportacion.h"

// Escribe "<código> - Caja.pdf" en carpeta (que existe), borrando antes uno previo. Toda falla
// termina la corrida.
void exportarCajaPaciente(const ContextoExportacion& ctx, const std::string& codigo,
                          const std::string& nombre, const std::string& carpeta);

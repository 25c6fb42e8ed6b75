// El documento de caja de un paciente: resumen, cargos, abonos y cotizaciones.
#pragma once

#include <string>

#include "db/conexion.h"
#include "reportes/reporte.h"

// Escribe "<código> - Caja.pdf" en carpeta (que existe), borrando antes uno previo. Toda falla
// termina la corrida.
void exportarCajaPaciente(ConexionDB& db, const ConfigPDF& cfg, const Empresa& comp,
                          const std::string& codigo, const std::string& nombre,
                          const std::string& carpeta);

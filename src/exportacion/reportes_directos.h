// Reportes que salen directo de una consulta: los del módulo general y los de la agenda.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/conexion.h"
#include "db/resultado_consulta.h"
#include "reportes/reporte.h"

// Escribe Clinica.pdf, Medicos.pdf y Pacientes.pdf (con pacientes ya filtrados) en baseDir; cada
// uno con su estatus y su línea de bitácora. Toda falla termina por logFatal.
void exportarGeneral(ConexionDB& db, const std::string& baseDir, const ConfigPDF& cfg,
                     const Empresa& comp, const ResultadoConsulta& pacientes);

// Crea baseDir/Agenda y escribe en ella CitasAgendadas.pdf, OtrosEventos.pdf y CitasControl.pdf
// filtrados por medicoIDs. Toda falla termina por logFatal.
void exportarAgenda(ConexionDB& db, const std::string& baseDir, const ConfigPDF& cfg,
                    const Empresa& comp, const std::vector<std::int64_t>& medicoIDs);

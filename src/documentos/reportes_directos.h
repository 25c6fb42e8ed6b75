// Reportes que salen directo de una consulta: los del módulo general y los de la agenda.
#pragma once

#include "db/resultado_consulta.h"
#include "documentos/contexto_exportacion.h"

// Escribe Clinica.pdf, Medicos.pdf y Pacientes.pdf (con pacientes ya filtrados) en la carpeta del
// contexto; cada uno con su estatus y su línea de bitácora. Toda falla termina por logFatal.
void exportarGeneral(const ContextoExportacion& ctx, const ResultadoConsulta& pacientes);

// Crea Agenda en la carpeta del contexto y escribe en ella CitasAgendadas.pdf, OtrosEventos.pdf y
// CitasControl.pdf filtrados por sus médicos. Toda falla termina por logFatal.
void exportarAgenda(const ContextoExportacion& ctx);

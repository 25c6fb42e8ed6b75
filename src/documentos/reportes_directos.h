// Reportes que salen directo de una consulta: los del módulo general y los de la agenda.
#pragma once

#include <array>

#include "db/resultado_consulta.h"
#include "documentos/contexto_exportacion.h"

// Un reporte de la agenda: su consulta, la columna de médico de su tabla principal (para el
// filtro), su título y su archivo en Agenda/.
struct ReporteAgenda {
  const char* query;
  const char* columnaMedico;
  const char* titulo;
  const char* archivo;
};

// Los tres reportes de la agenda, en el orden en que se escriben.
inline constexpr std::array<ReporteAgenda, 3> kReportesAgenda = {{
    {"obtenerCitas", "A.CODIGOMEDICO", "Citas agendadas", "CitasAgendadas.pdf"},
    {"obtenerNoLaborables", "NL.CODIGOMEDICO", "Otros eventos", "OtrosEventos.pdf"},
    {"obtenerCitasdeControl", "C.CODIGOMEDICO", "Citas de control", "CitasControl.pdf"},
}};

// Escribe Clinica.pdf, Medicos.pdf y Pacientes.pdf (con pacientes ya filtrados) en la carpeta del
// contexto; cada uno con su estatus y su línea de bitácora. Toda falla termina por logFatal.
void exportarGeneral(const ContextoExportacion& ctx, const ResultadoConsulta& pacientes);

// Crea Agenda en la carpeta del contexto y escribe en ella CitasAgendadas.pdf, OtrosEventos.pdf y
// CitasControl.pdf filtrados por sus médicos. Toda falla termina por logFatal.
void exportarAgenda(const ContextoExportacion& ctx);

// Reportes que salen directo de una consulta: los del módulo general y los de la agenda.
#pragma once

#include <array>

#include "db/resultado_consulta.h"
#include "documentos/contexto_exportacion.h"

// Un reporte del módulo general: el mensaje que lo anuncia en el estatus y en la bitácora, su
// consulta, su título, la etiqueta de cada registro y su archivo en la carpeta de la exportación.
struct ReporteGeneral {
  const char* anuncio;
  const char* query;  // nulo: la lista de pacientes ya filtrada
  const char* titulo;
  const char* etiqueta;  // nula: una tabla de cuadrícula en lugar de párrafos
  const char* archivo;
};

// Los tres reportes del módulo general, en el orden en que se escriben.
inline constexpr std::array<ReporteGeneral, 3> kReportesGenerales = {{
    {"Exportando clínica", "obtenerDatosClinica", "Clínica", "Clínica", "Clinica.pdf"},
    {"Exportando médicos", "obtenerListaMedicos", "Médicos", "Médico", "Medicos.pdf"},
    {"Exportando lista de pacientes", nullptr, "Pacientes", nullptr, "Pacientes.pdf"},
}};

// Escribe los reportes del módulo general (Pacientes.pdf con los pacientes ya filtrados) en la
// carpeta del contexto; cada uno con su estatus y su línea de bitácora. Toda falla termina por
// logFatal.
void exportarGeneral(const ContextoExportacion& ctx, const ResultadoConsulta& pacientes);

// Crea Agenda en la carpeta del contexto y escribe en ella CitasAgendadas.pdf, OtrosEventos.pdf y
// CitasControl.pdf filtrados por sus médicos. Toda falla termina por logFatal.
void exportarAgenda(const ContextoExportacion& ctx);

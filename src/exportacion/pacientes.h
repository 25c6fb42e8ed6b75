// Expedientes y documentos de caja de cada paciente, uno tras otro, con el avance en el estatus.
#pragma once

#include <cstddef>

#include "db/resultado_consulta.h"
#include "documentos/contexto_exportacion.h"

// Avance tras terminar el paciente i (desde 0) de total, en por ciento con dos decimales.
double progresoPacientes(std::size_t i, std::size_t total);

// Para cada paciente de la lista, en su orden: su carpeta en la del contexto (con sufijo " (k)" si
// otro paciente ya tiene ese nombre), su expediente si se pidió "expedientes" y su caja si se pidió
// "caja"; tras cada uno deja el avance en el estatus. Las consultas corren en este hilo, una
// sentencia por consulta para cada lote de ctx.pacientesPorLote pacientes (consulta_lote.h); los
// documentos se dibujan y guardan en ctx.hilosDibujo hilos mientras aquí se consultan los
// pacientes siguientes (ver turnos_pacientes.h), con la bitácora, el estatus y las carpetas como
// si todo fuera en este hilo. Toda falla, también la de otro hilo, termina la corrida desde este.
void exportarPacientes(const ContextoExportacion& ctx, const ResultadoConsulta& pacientes);

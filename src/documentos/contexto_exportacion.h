// Lo que comparten los reportes de una exportación.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/conexion.h"
#include "db/consulta_lote.h"
#include "db/modulos.h"
#include "reportes/reporte.h"

// La conexión es la de la corrida: también desde un contexto constante se consulta con ella.
struct ContextoExportacion {
  ConexionDB& db;
  std::string carpeta;  // exportaciones/<db>, donde van los reportes
  ConfigPDF pdf;
  Empresa empresa;  // los textos del marco de cada reporte
  ConjuntoModulos modulos;
  std::vector<std::int64_t> medicoIDs;               // el filtro de la agenda; vacío: todos
  std::size_t pacientesPorLote = kPacientesPorLote;  // pacientes por sentencia
  std::size_t bytesPorLote = kBytesPorLote;          // filas que guarda un lote de varios
  int hilosDibujo = 1;  // hilos que dibujan los documentos de los pacientes
};

// Las entradas del expediente de un paciente, armadas desde las filas ya leídas de sus consultas,
// una por clase de registro.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/resultado_consulta.h"
#include "expediente/diagnosticos.h"
#include "reportes/registro_expediente.h"

// Las consultas del expediente, en el orden en que corren y se guardan en ResultadosPaciente.
inline constexpr std::array<const char*, 13> kConsultasExpediente = {
    "obtenerNotasAdicionales",  "obtenerRecetas",          "obtenerRegistrosCrecimiento",
    "obtenerNotasEvolucion",    "obtenerAnalisisClinicos", "obtenerEstudiosGabinete",
    "obtenerRegistrosPrenatal", "obtenerVacunas",          "obtenerImagenes",
    "obtenerDocumentos",        "obtenerEnlaces",          "obtenerFormatos",
    "obtenerHistoriasClinicas"};

// Las filas de las consultas de un paciente, una por consulta de kConsultasExpediente y en su
// orden; un deque no mueve sus elementos al crecer, así que las entradas pueden referirse a sus
// filas mientras viva.
struct ResultadosPaciente {
  std::deque<ResultadoConsulta> consultas;
};

// Notas adicionales por número de nota de evolución ("_id_nota"), en el orden de la consulta.
using NotasAdicionales = std::unordered_map<std::string, std::vector<registroExpediente>>;

using Registros = std::vector<registroExpediente>;

// Una entrada por fila, en orden: "etiquetaBase #<_id>", clave "_sort", todas las columnas.
Registros registrosSimples(const std::vector<std::string>& cols, const std::vector<Fila>& rows,
                           const std::string& etiquetaBase);

// Agrega a codigos los códigos de diagnóstico de las filas que la expansión describirá.
void codigosPorDescribir(const ResultadosPaciente& res, std::vector<std::string>& codigos);

// Las entradas de todas las clases (sin ordenar por fecha): recetas, crecimiento, notas de
// evolución (con sus notas adicionales como subentradas), análisis, estudios, control prenatal,
// vacunas, imágenes, documentos, enlaces, formatos e historias clínicas (las respuestas "X" y los
// diagnósticos descritos con dicc, que debe tener al menos los de codigosPorDescribir).
Registros registrosDelPaciente(ResultadosPaciente& res, const DiccionarioDx& dicc);

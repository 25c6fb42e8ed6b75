// Filtro por médicos: cláusula de la agenda y búsqueda de pacientes con registros de los médicos.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/conexion.h"
#include "db/ejecutor.h"

// Sentencia lista para ejecutar: texto con "?" y los valores que se ligan, en orden.
struct SentenciaSQL {
  std::string texto;
  std::vector<ArgumentoSQL> args;
};

// Marcador que cada consulta de agenda lleva una vez.
inline constexpr const char* kMarcadorFiltroMedico = "/* filtroMedico */";

// "?" por código separados por comas, sin espacios ("?,?,?").
std::string marcadoresSQL(std::size_t n);

// Cambia el primer marcador por "WHERE (col IN (?,..) OR col = 0)" con los códigos como
// argumentos; sin códigos solo quita el marcador.
SentenciaSQL filtrarAgenda(const std::string& query, const std::string& col,
                           const std::vector<std::int64_t>& medicoIDs);

// Una sola sentencia sobre las ocho tablas que ligan paciente y médico, con los códigos ligados
// una vez por tabla.
SentenciaSQL consultaPacientesPorMedicos(const std::vector<std::int64_t>& medicoIDs);

// Códigos de los pacientes con algún registro de los médicos; un error termina por logFatal.
std::unordered_set<std::string> codigosPacientesPorMedicos(
    ConexionDB& db, const std::vector<std::int64_t>& medicoIDs);

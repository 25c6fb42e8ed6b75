/*
 * Turns the patient code columns of a test database into text and rewrites chosen codes in each
 * table that has them. Both operations look the tables up in information_schema when called, so
 * they follow whatever schema is loaded.
 */
#include "ayuda/codigos_texto.h"

#include <gtest/gtest.h>

#include <vector>

#include "ayuda/base_prueba.h"
#include "db/ejecutor.h"

namespace {

// Tablas de la base con columna CODIGOPACIENTE y si admite NULL.
std::vector<std::pair<std::string, bool>> tablasConCodigo(ConexionDB& db, const std::string& base) {
  auto r = ejecutarQueryResultado(db,
                                  "SELECT TABLE_NAME AS t, IS_NULLABLE AS n FROM "
                                  "information_schema.COLUMNS WHERE TABLE_SCHEMA = ? AND "
                                  "COLUMN_NAME = 'CODIGOPACIENTE' ORDER BY TABLE_NAME",
                                  {base});
  if (!r) throw std::runtime_error(r.mensaje());
  std::vector<std::pair<std::string, bool>> tablas;
  for (const Fila& f : r.valor().rows) tablas.emplace_back(f.at("t"), f.at("n") == "YES");
  return tablas;
}

std::string citado(const std::string& texto) {
  std::string r = "'";
  for (char c : texto) {
    // Quotes and backslashes are doubled, so O'B becomes 'O''B'. Doubling the backslash relies on
    // the server treating it as an escape character.
    if (c == '\'' || c == '\\') r += c;
    r += c;
  }
  return r + "'";
}

}  // namespace

void codigosComoTexto(ConexionDB& db, const std::string& base) {
  for (const auto& [tabla, nulo] : tablasConCodigo(db, base)) {
    // MODIFY replaces the whole column definition, so the nullability has to be stated again or a
    // NOT NULL column would start to accept NULL.
    sqlPrueba(db, "ALTER TABLE " + identificadorSQL(base) + "." + tabla +
                      " MODIFY CODIGOPACIENTE VARCHAR(20) CHARACTER SET utf8mb4 COLLATE "
                      "utf8mb4_general_ci " +
                      (nulo ? "NULL" : "NOT NULL"));
  }
  // The server reports an error when there is no primary key to drop, so a second call on the same
  // database throws here.
  sqlPrueba(db, "ALTER TABLE " + identificadorSQL(base) + ".PACIENTE DROP PRIMARY KEY");
}

void cambiarCodigo(ConexionDB& db, const std::string& base, const std::string& antes,
                   const std::string& codigo, bool unaFila) {
  for (const auto& [tabla, nulo] : tablasConCodigo(db, base)) {
    (void)nulo;
    // The cast compares bytes instead of using the column's collation, so 'ab' does not also match
    // 'AB' or 'ab '. LIMIT applies to each table separately.
    sqlPrueba(db, "UPDATE " + identificadorSQL(base) + "." + tabla + " SET CODIGOPACIENTE = " +
                      citado(codigo) + " WHERE CAST(CODIGOPACIENTE AS BINARY) = " + citado(antes) +
                      (unaFila ? " LIMIT 1" : ""));
  }
}

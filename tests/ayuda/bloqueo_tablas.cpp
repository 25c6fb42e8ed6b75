/*
 * Holds write locks on chosen tables so a test can pause another process at a known point. The
 * constructor takes the locks on its own connection, esperarQueAlguienEspere polls the server
 * until another session is stuck on them, and soltar lets it continue.
 */
#include "ayuda/bloqueo_tablas.h"

#include <mysql.h>

#include <stdexcept>

#include "ayuda/base_prueba.h"
#include "ayuda/proceso_en_curso.h"

namespace {

// Conexiones de base que esperan un candado de metadatos.
long esperandoCandado(ConexionDB& db, const std::string& base) {
  const std::string sql =
      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE = 'Waiting for table "
      "metadata lock' AND DB = '" +
      base + "'";
  if (mysql_real_query(db.mysql.get(), sql.data(), sql.size()) != 0)
    throw std::runtime_error(std::string("PROCESSLIST: ") + mysql_error(db.mysql.get()));
  MYSQL_RES* r = mysql_store_result(db.mysql.get());
  if (r == nullptr) throw std::runtime_error("PROCESSLIST sin resultado");
  MYSQL_ROW fila = mysql_fetch_row(r);
  // A missing row or a NULL value counts as nobody waiting.
  long n = fila && fila[0] ? std::stol(fila[0]) : 0;
  mysql_free_result(r);
  return n;
}

}  // namespace

BloqueoTablas::BloqueoTablas(const std::string& base, const std::vector<std::string>& tablas)
    : base_(base), db_(conectarPrueba(base)) {
  std::string sql = "LOCK TABLES ";
  for (std::size_t i = 0; i < tablas.size(); ++i)
    sql += (i ? ", " : "") + identificadorSQL(tablas[i]) + " WRITE";
  sqlPrueba(db_, sql);
  // Set only after the lock succeeded, so soltar knows there is something to release.
  tomado_ = true;
}

BloqueoTablas::~BloqueoTablas() {
  // An exception leaving a destructor would end the program, so a failed unlock is ignored here.
  try {
    soltar();
  } catch (...) {
  }
}

void BloqueoTablas::ejecutar(const std::string& sql) {
  sqlPrueba(db_, sql);
}

bool BloqueoTablas::esperarQueAlguienEspere(double segundos) {
  // A second connection does the polling, apart from the one that holds the locks.
  ConexionDB mirador = conectarPrueba(base_);
  return esperarHasta([&] { return esperandoCandado(mirador, base_) > 0; }, segundos);
}

void BloqueoTablas::soltar() {
  if (!tomado_) return;
  sqlPrueba(db_, "UNLOCK TABLES");
  tomado_ = false;
}

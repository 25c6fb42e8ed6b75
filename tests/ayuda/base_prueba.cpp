/*
 * Creates, fills and queries the databases that the tests run against, over connections opened
 * with the test credentials. A failed connection or statement becomes a std::runtime_error
 * carrying the server's message, so a broken setup stops the test at its cause. Schema and fixture
 * files take one path: sentenciasSQL splits the text and sqlPrueba runs each piece on the caller's
 * connection, so session state such as a selected database holds for the whole file.
 */
#include "ayuda/base_prueba.h"

#include <mysql.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ayuda/proceso.h"

ConexionDB conectarPrueba(const std::string& base) {
  auto c = conectarDB(DsnMySQL{kUsuarioPrueba, kClavePrueba, kHostPrueba, 3306, base});
  if (!c) {
    throw std::runtime_error("servidor de pruebas no disponible (scripts/db-iniciar.sh): " +
                             c.mensaje());
  }
  return std::move(c).valor();
}

std::string certificadoPrueba(const std::string& nombre) {
  const char* dir = std::getenv("EXPORTADOR_DB_TLS_DIR");
  // An unset variable and an empty one both fall back to the folder under /tmp.
  std::string certs = std::string(dir && *dir ? dir : "/tmp/exportador-mariadb-tls") + "/certs";
  if (!std::filesystem::is_directory(certs)) {
    throw std::runtime_error(
        "servidores con y sin TLS no disponibles (scripts/db-tls-iniciar.sh): "
        "falta " +
        certs);
  }
  return certs + "/" + nombre;
}

// Any result set has to be read and freed here, because a pending one would make the next command
// on this connection fail as out of sync.
void sqlPrueba(ConexionDB& db, const std::string& sql) {
  if (mysql_real_query(db.mysql.get(), sql.data(), sql.size()) != 0) {
    throw std::runtime_error("SQL de preparación: " + std::string(mysql_error(db.mysql.get())) +
                             ": " + sql);
  }
  // Descarta un resultado si lo hay.
  if (MYSQL_RES* r = mysql_store_result(db.mysql.get())) mysql_free_result(r);
}

std::size_t filasDe(ConexionDB& db, const std::string& sql) {
  MYSQL* m = db.mysql.get();
  MYSQL_RES* r = nullptr;
  // mysql_store_result also gives null for a statement that produces no result set, so passing an
  // INSERT here throws. Storing the whole result is what lets mysql_num_rows give the full count
  // at once.
  if (mysql_real_query(m, sql.data(), sql.size()) != 0 || !(r = mysql_store_result(m))) {
    throw std::runtime_error("consulta de prueba: " + std::string(mysql_error(m)) + ": " + sql);
  }
  std::size_t n = mysql_num_rows(r);
  mysql_free_result(r);
  return n;
}

std::string identificadorSQL(const std::string& nombre) {
  std::string r = "`";
  for (char c : nombre) {
    // A backtick inside the name is doubled so that it cannot end the identifier: a`b becomes
    // `a``b`.
    if (c == '`') r += '`';
    r += c;
  }
  return r + "`";
}

void borrarBasePrueba(const std::string& nombre) {
  ConexionDB db = conectarPrueba("");
  sqlPrueba(db, "DROP DATABASE IF EXISTS " + identificadorSQL(nombre));
}

std::vector<std::string> sentenciasSQL(const std::string& ruta) {
  std::string texto = leerArchivo(ruta);
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < texto.size()) {
    // Only a semicolon directly before a newline ends a statement, so one in the middle of a line
    // stays inside it. For "A;\nB;" the pieces are "A" and "B;", the last one keeping its
    // semicolon because no newline follows.
    std::size_t fin = texto.find(";\n", i);
    if (fin == std::string::npos) fin = texto.size();
    std::string sentencia = texto.substr(i, fin - i);
    i = fin + 2;
    // Blank pieces, such as the one after the last separator, are dropped because the server
    // rejects an empty query.
    if (sentencia.find_first_not_of(" \n") != std::string::npos) r.push_back(sentencia);
  }
  return r;
}

void cargarArchivoSQL(ConexionDB& db, const std::string& ruta) {
  for (const std::string& sentencia : sentenciasSQL(ruta)) sqlPrueba(db, sentencia);
}

namespace {

// Borra y crea la base nombre y carga en ella el esquema de tests/db/<esquema>.
void crearBaseConEsquema(const std::string& nombre, const std::string& esquema) {
  // Connects without a default database, since the one to be created may not exist yet.
  ConexionDB db = conectarPrueba("");
  sqlPrueba(db, "DROP DATABASE IF EXISTS " + identificadorSQL(nombre));
  sqlPrueba(db, "CREATE DATABASE " + identificadorSQL(nombre) + " CHARACTER SET utf8mb4");
  // The connection started with no database, so this is what sends the unqualified table names of
  // the schema file to the new one.
  sqlPrueba(db, "USE " + identificadorSQL(nombre));
  cargarArchivoSQL(db, dirFuente() + "/tests/db/" + esquema);
}

}  // namespace

void crearClinicaPrueba(const std::string& nombre) {
  crearBaseConEsquema(nombre, "esquema_clinica.sql");
}

void crearCentralPrueba(const std::string& nombre) {
  crearBaseConEsquema(nombre, "esquema_central.sql");
}

void crearClinicaMinima(const std::string& nombre) {
  crearBaseConEsquema(nombre, "esquema_minimo_clinica.sql");
}

void crearCentralMinima(const std::string& nombre) {
  crearBaseConEsquema(nombre, "esquema_minimo_central.sql");
}

void crearBasesConFixtures(const std::string& central, const std::vector<std::string>& clinicas) {
  crearCentralPrueba(central);
  // This connection names the database, so it can only be opened once the database has been
  // created.
  ConexionDB c = conectarPrueba(central);
  cargarArchivoSQL(c, dirFuente() + "/tests/db/fixtures_central.sql");
  for (const std::string& base : clinicas) {
    crearClinicaPrueba(base);
    ConexionDB db = conectarPrueba(base);
    cargarArchivoSQL(db, dirFuente() + "/tests/db/fixtures_consultas.sql");
  }
}

std::string configPrueba(const std::string& extra) {
  // The text of extra is pasted as is after the "db" object, so it must bring its own leading
  // comma: ,"x":1 ends up as {"db": {...},"x":1}.
  return std::string("{\"db\": {\"usuario\": \"") + kUsuarioPrueba + "\", \"password\": \"" +
         kClavePrueba + "\", \"host\": \"" + kHostPrueba + "\"}" + extra + "}";
}

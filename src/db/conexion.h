// Conexión MySQL (MariaDB Connector/C) con su caché de sentencias preparadas.
#pragma once

#include <mysql.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "db/config.h"
#include "util/resultado.h"

struct CerrarMySQL {
  void operator()(MYSQL* m) const { mysql_close(m); }
};

struct CerrarSentencia {
  void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};

// Conexión abierta; las sentencias se cierran antes que el manejador (orden de miembros).
struct ConexionDB {
  std::unique_ptr<MYSQL, CerrarMySQL> mysql;
  // Sentencias preparadas por texto, para toda la vida de la conexión.
  std::unordered_map<std::string, std::unique_ptr<MYSQL_STMT, CerrarSentencia>> sentencias;
};

// Abre por TCP con utf8mb4 y verifica con ping; si falla, cierra y da
// "error conectando a MySQL: <error del cliente>".
Resultado<ConexionDB> conectarDB(const DsnMySQL& dsn);

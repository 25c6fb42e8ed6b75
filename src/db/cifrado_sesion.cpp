/*
 * Queries two TLS status variables of the session and joins their values, passing on the error if
 * the query fails.
 */
#include "db/cifrado_sesion.h"

#include "db/ejecutor.h"

Resultado<std::string> cifradoDeLaSesion(ConexionDB& db) {
  // SHOW STATUS sirve igual en MySQL 5.7, 8.x y MariaDB (information_schema.SESSION_STATUS no).
  auto r = ejecutarQueryResultado(
      db, "SHOW SESSION STATUS WHERE Variable_name IN ('Ssl_version', 'Ssl_cipher')");
  if (!r) return r.error();
  std::string version, cifrado;
  for (const Fila& fila : r.valor().rows) {
    const std::string nombre = celdaDe(fila, "Variable_name");
    if (nombre == "Ssl_version") version = celdaDe(fila, "Value");
    if (nombre == "Ssl_cipher") cifrado = celdaDe(fila, "Value");
  }
  // The cipher alone decides: it is empty without TLS, and also if its row does not come back.
  if (cifrado.empty()) return std::string("ninguno");
  return version + ", " + cifrado;
}

#include "db/conexion.h"

#include <mysql.h>

#include <string_view>

void CerrarMySQL::operator()(MYSQL* m) const {
  mysql_close(m);
}

void CerrarSentencia::operator()(MYSQL_STMT* s) const {
  mysql_stmt_close(s);
}

namespace {

bool tieneNulo(std::string_view s) {
  return s.find('\0') != std::string_view::npos;
}

}  // namespace

Resultado<ConexionDB> conectarDB(const DsnMySQL& dsn, Lectura lectura) {
  if (tieneNulo(dsn.usuario) || tieneNulo(dsn.password) || tieneNulo(dsn.host) ||
      tieneNulo(dsn.base)) {
    return Error{"la descripción de la conexión contiene un byte nulo"};
  }
  ConexionDB c;
  c.mysql.reset(mysql_init(nullptr));
  if (!c.mysql) return Error{"mysql_init: memoria insuficiente"};
  MYSQL* m = c.mysql.get();
  unsigned protocolo = MYSQL_PROTOCOL_TCP;
  // Sin archivos de opciones: solo lo que dice la descripción.
  mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocolo);
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Las listas de GROUP_CONCAT pueden ser tan largas como un paquete.
  mysql_optionsv(m, MYSQL_INIT_COMMAND, "SET SESSION group_concat_max_len = @@max_allowed_packet");
  if (lectura == Lectura::Instantanea) {
    // Todo lo que se lea sale del mismo momento, aunque la clínica siga trabajando.
    mysql_optionsv(m, MYSQL_INIT_COMMAND,
                   "SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    mysql_optionsv(m, MYSQL_INIT_COMMAND, "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
  }
  // Un servidor que deja de responder termina en error, no en una espera sin fin.
  unsigned segConexion = dsn.segundosConexion, segRed = kSegundosLecturaEscritura;
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &segConexion);
  mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &segRed);
  mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &segRed);
  if (!mysql_real_connect(m, dsn.host.c_str(), dsn.usuario.c_str(), dsn.password.c_str(),
                          dsn.base.c_str(), dsn.puerto, nullptr, 0) ||
      mysql_ping(m) != 0) {
    return Error{std::string("error conectando a MySQL: ") + mysql_error(m)};
  }
  return c;
}

// Conexión MySQL (MariaDB Connector/C) con su caché de sentencias preparadas.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "db/config.h"
#include "db/metodos_entrada.h"
#include "util/resultado.h"

// Manejadores del cliente MariaDB (MYSQL y MYSQL_STMT de <mysql.h>), cerrados en conexion.cpp.
struct st_mysql;
struct st_mysql_stmt;
struct CerrarMySQL {
  void operator()(st_mysql* m) const;
};
struct CerrarSentencia {
  void operator()(st_mysql_stmt* s) const;
};
using ManejadorMySQL = std::unique_ptr<st_mysql, CerrarMySQL>;
using SentenciaMySQL = std::unique_ptr<st_mysql_stmt, CerrarSentencia>;

// Una sentencia preparada y su texto en una línea, como va a la bitácora (se arma una vez).
struct SentenciaPreparada {
  SentenciaMySQL sentencia;
  std::string enUnaLinea;
};

// Conexión abierta; las sentencias se cierran antes que el manejador, y este antes que la entrada
// que leen sus métodos de entrada (orden de miembros).
struct ConexionDB {
  std::unique_ptr<EntradaSegura> entrada;
  ManejadorMySQL mysql;
  // Sentencias preparadas por texto, para toda la vida de la conexión.
  std::unordered_map<std::string, SentenciaPreparada> sentencias;
};

// Qué ve la conexión: cada sentencia lo último confirmado, o toda la conexión una misma foto
// (transacción de solo lectura con instantánea consistente, abierta al conectar).
enum class Lectura { Libre, Instantanea };

// Límite de espera en cada lectura o escritura de la red (el de conectar lo da la descripción).
inline constexpr unsigned kSegundosLecturaEscritura = 600;

// Abre por TCP al puerto de la descripción con utf8mb4, los límites de espera y el cifrado de su
// modo de TLS, y verifica con ping; si falla (también un servidor sin TLS o un certificado que no
// verifica en los modos que lo exigen), cierra y da "error conectando a MySQL: <error>".
Resultado<ConexionDB> conectarDB(const DsnMySQL& dsn, Lectura lectura = Lectura::Libre);

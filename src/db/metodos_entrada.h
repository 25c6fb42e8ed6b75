// Métodos de entrada propios del cliente MySQL: caching_sha2_password y sha256_password, que sin
// TLS nunca envían la clave en claro ni piden la clave RSA del servidor si no se permite, y
// mysql_clear_password y dialog, que se rechazan sin enviar nada.
#pragma once

#include <string>

#include "util/resultado.h"

struct st_mysql;

// Lo que la entrada de una conexión puede usar sin TLS, y lo que pasó en ella.
struct EntradaSegura {
  std::string clavePublicaPem;     // clave RSA del servidor (db.clave_publica_servidor) o vacía
  bool pedirClavePublica = false;  // sin clavePublicaPem, pedirla al servidor
  // Salidas: la clave se cifró con clavePublicaPem; motivo de un rechazo propio.
  bool cifradaConClaveConfigurada = false;
  std::string error;
};

// Métodos que acepta la conexión (para MARIADB_OPT_RESTRICTED_AUTH): los propios y los del
// cliente que nunca envían la clave en claro.
extern const char* const kMetodosEntradaPermitidos;

// Instala una vez en el cliente los métodos propios; error si alguno no queda en su lugar (el
// cliente ya había cargado el suyo), y entonces no se debe conectar.
Estado instalarMetodosEntrada(st_mysql* m);

// La entrada de m, que los métodos propios leen mientras conecta; entrada debe vivir hasta el fin
// de mysql_real_connect.
void asociarEntrada(st_mysql* m, EntradaSegura* entrada);

// Error si pem no es una clave pública RSA en PEM.
Estado revisarClavePublica(const std::string& pem);

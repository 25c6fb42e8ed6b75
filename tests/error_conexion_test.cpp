// El texto de una conexión que no se abrió: el del cliente intacto al inicio, luego el servidor y,
// si el cliente dio un código del sistema, su significado.
#include <gtest/gtest.h>

#include <cerrno>

#include "db/error_conexion.h"

TEST(ErrorConexion, AnadeServidorYSignificadoDelCodigoDelCliente) {
  struct Caso {
    std::string cliente, esperado;
  } casos[] = {
      {"Can't connect to server on '127.0.0.25' (115)",
       "Can't connect to server on '127.0.0.25' (115) (servidor db:3306: la conexión no se "
       "completó)"},
      {"Can't connect to server on 'db' (111)",
       "Can't connect to server on 'db' (111) (servidor db:3306: conexión rechazada: nadie escucha "
       "en ese puerto)"},
      {"Lost connection to server at 'handshake: reading initial communication packet', system "
       "error: 110",
       "Lost connection to server at 'handshake: reading initial communication packet', system "
       "error: 110 (servidor db:3306: se agotó el tiempo de espera)"},
      {"Unknown server host 'db' (-2)",
       "Unknown server host 'db' (-2) (servidor db:3306: nombre de host desconocido)"},
      {"Can't connect to server on 'db' (113)",
       "Can't connect to server on 'db' (113) (servidor db:3306: no hay ruta hasta el host)"},
      // Sin código, o uno que no está en la tabla: solo el servidor.
      {"Access denied for user 'x'@'h' (using password: YES)",
       "Access denied for user 'x'@'h' (using password: YES) (servidor db:3306)"},
      {"Can't connect to server on 'db' (9999)",
       "Can't connect to server on 'db' (9999) (servidor db:3306)"},
      {"algo (12a)", "algo (12a) (servidor db:3306)"},
      {"", " (servidor db:3306)"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(errorConexionConServidor(c.cliente, "db", 3306), c.esperado) << c.cliente;
}

TEST(ErrorConexion, LaCausaAveriguadaReemplazaAlCodigoDelTexto) {
  struct Caso {
    int codigo;
    std::string significado;
  } casos[] = {
      {ECONNREFUSED, "conexión rechazada: nadie escucha en ese puerto"},
      {ETIMEDOUT, "se agotó el tiempo de espera"},
      {ENETUNREACH, "la red no está al alcance"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(
        errorConexionConServidor("Can't connect to server on 'db' (115)", "db", 3306, c.codigo),
        "Can't connect to server on 'db' (115) (servidor db:3306: " + c.significado + ")");
  }
}

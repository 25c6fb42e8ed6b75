#include "db/conexion.h"

#include <gtest/gtest.h>

#include "ayuda/base_prueba.h"
#include "db/ejecutor.h"

using namespace std::string_literals;

TEST(ConectarDB, LocalhostVaPorTCPConUtf8mb4YGroupConcatAmplio) {
  // El servidor de pruebas no tiene el socket por omisión: solo TCP puede llegar.
  auto c = conectarDB(DsnMySQL{kUsuarioPrueba, kClavePrueba, "localhost", 3306, kClinicaPrueba});
  ASSERT_TRUE(c) << c.mensaje();
  // The settings are read from the server's side. The group_concat limit has to equal
  // max_allowed_packet, and the comparison with 1024 rules out a match between two small values; a
  // low limit would cut long lists.
  auto r = ejecutarQueryResultado(
      c.valor(),
      "SELECT @@character_set_client AS cs, @@character_set_results AS rs, DATABASE() AS base,"
      " @@SESSION.group_concat_max_len = @@max_allowed_packet AS amplio,"
      " @@SESSION.group_concat_max_len > 1024 AS mayor");
  ASSERT_TRUE(r) << r.mensaje();
  EXPECT_EQ(r.valor().rows.at(0), (Fila{{"cs", "utf8mb4"},
                                        {"rs", "utf8mb4"},
                                        {"base", kClinicaPrueba},
                                        {"amplio", "1"},
                                        {"mayor", "1"}}));
}

TEST(ConectarDB, FallasDevuelvenElErrorDelClienteConElServidorYSuCausa) {
  struct Caso {
    DsnMySQL dsn;
    std::string prefijo;
    std::string anadido;  // lo que sigue al texto del cliente (vacío: nada)
  } casos[] = {
      {{kUsuarioPrueba, "mala", kHostPrueba, 3306, kClinicaPrueba},
       "error conectando a MySQL: Access denied",
       " (servidor 127.0.0.1:3306)"},
      {{kUsuarioPrueba, kClavePrueba, kHostPrueba, 3306, "no_existe"},
       "error conectando a MySQL: Unknown database 'no_existe'",
       " (servidor 127.0.0.1:3306)"},
      // Nadie escucha en el puerto 1: el cliente da "(115)" y se averigua que fue un rechazo.
      {{kUsuarioPrueba, kClavePrueba, kHostPrueba, 1, kClinicaPrueba},
       "error conectando a MySQL: Can't connect",
       " (servidor 127.0.0.1:1: conexión rechazada: nadie escucha en ese puerto)"},
      // Según la red, rechazada o sin respuesta; el servidor y la causa van siempre.
      {{kUsuarioPrueba, kClavePrueba, "127.0.0.2", 3306, kClinicaPrueba},
       "error conectando a MySQL: Can't connect",
       " (servidor 127.0.0.2:3306: "},
      // Sin resolución de nombres, o con ella: un nombre que no resuelve.
      {{kUsuarioPrueba, kClavePrueba, "no-existe.invalid", 3307, kClinicaPrueba},
       "error conectando a MySQL: Unknown server host 'no-existe.invalid'",
       " (servidor no-existe.invalid:3307: "},
      {{kUsuarioPrueba, kClavePrueba, kHostPrueba, 3306, "a\0b"s},
       "la descripción de la conexión contiene un byte nulo",
       ""},
  };
  for (const auto& c : casos) {
    auto r = conectarDB(c.dsn);
    ASSERT_FALSE(r) << c.prefijo;
    const std::string& m = r.mensaje();
    EXPECT_EQ(m.rfind(c.prefijo, 0), 0u) << m;
    if (c.anadido.empty()) continue;
    EXPECT_NE(m.find(c.anadido), std::string::npos) << m;
    EXPECT_EQ(m.back(), ')') << m;
  }
}

TEST(ConectarDB, InstantaneaVeElMomentoDeLaConexionYNoEscribe) {
  const std::string base = "prueba_instantanea";
  // Clears what an interrupted run may have left, since CREATE DATABASE would fail if the database
  // existed.
  borrarBasePrueba(base);
  {
    ConexionDB admin = conectarPrueba("");
    sqlPrueba(admin, "CREATE DATABASE " + base);
    // The engine is stated because the snapshot depends on InnoDB's row versions; a table without
    // transactions would show the later changes.
    sqlPrueba(admin,
              "CREATE TABLE " + base + ".t (id INT PRIMARY KEY, v VARCHAR(10)) ENGINE=InnoDB");
    sqlPrueba(admin, "INSERT INTO " + base + ".t VALUES (1, 'antes')");
  }
  // The order is what is being tested: the snapshot opens after the first row exists and before
  // the other connection writes.
  auto foto = conectarDB(DsnMySQL{kUsuarioPrueba, kClavePrueba, kHostPrueba, 3306, base},
                         Lectura::Instantanea);
  ASSERT_TRUE(foto) << foto.mensaje();
  ConexionDB otra = conectarPrueba(base);
  sqlPrueba(otra, "INSERT INTO t VALUES (2, 'nueva')");
  sqlPrueba(otra, "UPDATE t SET v = 'despues' WHERE id = 1");

  // Folds the table into one cell ordered by id, so a new row and a changed value both show in a
  // single comparison: "1=antes" against "1=despues,2=nueva".
  const std::string consulta = "SELECT GROUP_CONCAT(id, '=', v ORDER BY id) AS filas FROM t";
  auto vista = ejecutarQueryResultado(foto.valor(), consulta);
  ASSERT_TRUE(vista) << vista.mensaje();
  EXPECT_EQ(vista.valor().rows.at(0), (Fila{{"filas", "1=antes"}}));
  auto libre = ejecutarQueryResultado(otra, consulta);
  ASSERT_TRUE(libre) << libre.mensaje();
  EXPECT_EQ(libre.valor().rows.at(0), (Fila{{"filas", "1=despues,2=nueva"}}));

  // The snapshot also has to refuse writes, with the server's own read-only transaction error.
  auto escritura = ejecutarQueryResultado(foto.valor(), "INSERT INTO t VALUES (3, 'x')");
  ASSERT_FALSE(escritura);
  EXPECT_NE(escritura.mensaje().find("READ ONLY"), std::string::npos) << escritura.mensaje();
  foto = Error{"cerrada"};  // la transacción abierta retiene la tabla hasta cerrar la conexión
  borrarBasePrueba(base);
}

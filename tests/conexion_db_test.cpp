#include "db/conexion.h"

#include <gtest/gtest.h>

#include "ayuda/base_prueba.h"
#include "db/ejecutor.h"

using namespace std::string_literals;

TEST(ConectarDB, LocalhostVaPorTCPConUtf8mb4YGroupConcatAmplio) {
  // El servidor de pruebas no tiene el socket por omisión: solo TCP puede llegar.
  auto c = conectarDB(DsnMySQL{kUsuarioPrueba, kClavePrueba, "localhost", 3306, kClinicaPrueba});
  ASSERT_TRUE(c) << c.mensaje();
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

TEST(ConectarDB, FallasDevuelvenElErrorDelCliente) {
  struct Caso {
    DsnMySQL dsn;
    std::string prefijo;
  } casos[] = {
      {{kUsuarioPrueba, "mala", kHostPrueba, 3306, kClinicaPrueba},
       "error conectando a MySQL: Access denied"},
      {{kUsuarioPrueba, kClavePrueba, kHostPrueba, 3306, "no_existe"},
       "error conectando a MySQL: Unknown database 'no_existe'"},
      {{kUsuarioPrueba, kClavePrueba, "127.0.0.2", 3306, kClinicaPrueba},
       "error conectando a MySQL: Can't connect"},
      {{kUsuarioPrueba, kClavePrueba, kHostPrueba, 3306, "a\0b"s},
       "la descripción de la conexión contiene un byte nulo"},
  };
  for (const auto& c : casos) {
    auto r = conectarDB(c.dsn);
    ASSERT_FALSE(r) << c.prefijo;
    EXPECT_EQ(r.mensaje().rfind(c.prefijo, 0), 0u) << r.mensaje();
  }
}

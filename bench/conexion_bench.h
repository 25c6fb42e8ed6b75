// Conexión de los benchmarks al servidor de pruebas (127.0.0.1:3306) con instantánea, como la
// exportación; un error termina el programa.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/conexion.h"

inline ConexionDB conectarBench(const std::string& base) {
  auto c = conectarDB(DsnMySQL{"exportador", "clave_pruebas", "127.0.0.1", 3306, base},
                      Lectura::Instantanea);
  if (!c) {
    std::fprintf(stderr, "%s\n", c.mensaje().c_str());
    std::exit(1);
  }
  return std::move(c).valor();
}

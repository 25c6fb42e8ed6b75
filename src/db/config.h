// Configuración del programa (config.json) y descripción de la conexión.
#pragma once

#include <cstdint>
#include <string>

#include "util/resultado.h"

// Datos de conexión que describen una base concreta.
struct DsnMySQL {
  std::string usuario;
  std::string password;
  std::string host;
  unsigned puerto = 3306;
  std::string base;
};

struct ConfigDB {
  std::string Usuario = "root";
  std::string Password;
  std::string Host = "localhost";

  // Usuario, password y host con el puerto 3306 y la base dbName.
  DsnMySQL dsn(const std::string& dbName) const;
};

struct Config {
  ConfigDB DB;
  std::string Central = "CENTRAL";
  std::int64_t LimiteMemoriaMB = 1024;
  std::string ClientesDir = "../tembrel-back/clientes";
};

// Lee config.json de la carpeta de trabajo sobre los valores por omisión.
Resultado<Config> cargarConfig();

// Igual que cargarConfig con la ruta dada (el mensaje de error la nombra).
Resultado<Config> cargarConfigDe(const std::string& ruta);

// Decodifica el texto de un config.json; error con la descripción del lector JSON.
Resultado<Config> decodificarConfig(const std::string& texto);

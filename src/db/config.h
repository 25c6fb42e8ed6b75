// Configuración del programa (config.json) y descripción de la conexión.
#pragma once

#include <cstdint>
#include <string>

#include "util/resultado.h"

// Límite de espera al conectar (incluido el saludo del servidor), por omisión.
inline constexpr unsigned kSegundosConexion = 10;
// El mayor límite de espera al conectar que acepta config.json.
inline constexpr unsigned kMaxSegundosConexion = 3600;

// Datos de conexión que describen una base concreta.
struct DsnMySQL {
  std::string usuario;
  std::string password;
  std::string host;
  unsigned puerto = 3306;
  std::string base;
  unsigned segundosConexion = kSegundosConexion;
};

struct ConfigDB {
  std::string Usuario = "root";
  std::string Password;
  std::string Host = "localhost";
  std::int64_t SegundosConexion = kSegundosConexion;

  // Usuario, password, host y límite al conectar con el puerto 3306 y la base dbName.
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

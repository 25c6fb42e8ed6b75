// Configuración del programa (config.json) y descripción de la conexión.
#pragma once

#include <cstdint>
#include <string>

#include "util/resultado.h"

// Límite de espera al conectar (incluido el saludo del servidor), por omisión.
inline constexpr unsigned kSegundosConexion = 10;
// El mayor límite de espera al conectar que acepta config.json.
inline constexpr unsigned kMaxSegundosConexion = 3600;

// El mayor número de hilos del archivo que acepta config.json (el tope de zip/generar_zip.h).
inline constexpr std::int64_t kMaxHilosArchivo = 8;
// El mayor número de hilos de dibujo de los pacientes que acepta config.json.
inline constexpr std::int64_t kMaxHilosDibujo = 8;

// Cifrado de la conexión, de menos a más exigente (como --ssl-mode de MySQL).
enum class ModoTls {
  Desactivado,         // sin TLS
  Preferido,           // TLS si el servidor lo ofrece, sin verificar el certificado
  Requerido,           // solo con TLS, sin verificar el certificado
  VerificarCA,         // solo con TLS y un certificado firmado por la CA dada
  VerificarIdentidad,  // además, el certificado nombra al host configurado
};

// Nombre del modo en config.json ("desactivado", "preferido", ...).
const char* nombreModoTls(ModoTls modo);

// Datos de conexión que describen una base concreta. Las rutas vacías no se usan.
struct DsnMySQL {
  std::string usuario;
  std::string password;
  std::string host;
  unsigned puerto = 3306;
  std::string base;
  unsigned segundosConexion = kSegundosConexion;
  ModoTls tls = ModoTls::Preferido;
  std::string tlsCA{};                 // CA que firma el certificado del servidor
  std::string tlsCertificado{};        // certificado del cliente (con tlsClave)
  std::string tlsClave{};              // clave privada del certificado del cliente
  std::string clavePublicaServidor{};  // clave RSA del servidor para entrar sin TLS
  bool pedirClavePublica = false;      // sin clavePublicaServidor, pedírsela al servidor
};

struct ConfigDB {
  std::string Usuario = "root";
  std::string Password;
  std::string Host = "localhost";
  std::int64_t SegundosConexion = kSegundosConexion;
  std::int64_t Puerto = 3306;
  ModoTls Tls = ModoTls::Preferido;
  std::string TlsCA;
  std::string TlsCertificado;
  std::string TlsClave;
  std::string ClavePublicaServidor;
  bool PedirClavePublicaServidor = false;

  // Credenciales, puerto, límite al conectar y cifrado de config.json con la base dbName.
  DsnMySQL dsn(const std::string& dbName) const;
};

struct Config {
  ConfigDB DB;
  std::string Central = "CENTRAL";
  std::int64_t LimiteMemoriaMB = 1024;
  std::string ClientesDir = "../tembrel-back/clientes";
  std::int64_t HilosArchivo = 0;  // hilos que arman el archivo; 0: uno por núcleo, hasta el tope
  std::int64_t PacientesPorLote = 0;  // pacientes por sentencia; 0: kPacientesPorLote
  std::int64_t HilosDibujo = 0;  // hilos que dibujan a los pacientes; 0: uno por núcleo, hasta 8
};

// Lee config.json de la carpeta de trabajo sobre los valores por omisión.
Resultado<Config> cargarConfig();

// Igual que cargarConfig con la ruta dada (el mensaje de error la nombra). Además de decodificar,
// comprueba que se puedan leer los archivos de TLS y de la clave pública que nombra "db".
Resultado<Config> cargarConfigDe(const std::string& ruta);

// Decodifica el texto de un config.json; error con la descripción del lector JSON, o que nombra
// la clave de "db" cuyo valor no sirve (puerto fuera de 1-65535, modo de TLS desconocido,
// certificado sin clave o al revés, modo "verificar_*" sin "tls_ca"), "hilos_archivo" fuera de
// 0-kMaxHilosArchivo, "pacientes_por_lote" fuera de 0-kMaxPacientesPorLote o "hilos_dibujo" fuera
// de 0-kMaxHilosDibujo.
Resultado<Config> decodificarConfig(const std::string& texto);

// Error que nombra la clave de "db" cuyo archivo no se puede leer; éxito si todos se leen.
Estado revisarArchivosConfigDB(const ConfigDB& db);

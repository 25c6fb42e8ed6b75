// Ayudas para las pruebas que usan el servidor MariaDB de pruebas (scripts/db-iniciar.sh).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/conexion.h"

// Credenciales y base de la clínica que crea scripts/db-iniciar.sh.
inline const char* const kHostPrueba = "127.0.0.1";
inline const char* const kUsuarioPrueba = "exportador";
inline const char* const kClavePrueba = "clave_pruebas";
inline const char* const kClinicaPrueba = "clinica_prueba";

// Servidores de scripts/db-tls-iniciar.sh, con el mismo usuario y bases: uno con TLS y
// require_secure_transport=ON (certificado solo para "localhost", firmado por certs/ca.pem) y uno
// sin TLS. En el de TLS, kUsuarioX509 entra solo con un certificado de cliente de esa CA.
inline constexpr unsigned kPuertoConTls = 3307;
inline constexpr unsigned kPuertoSinTls = 3308;
inline const char* const kUsuarioX509 = "exportador_x509";

// Ruta de un archivo de certs/ de esos servidores ("ca.pem", "ajena.pem", "cliente.pem",
// "cliente.key", "cliente_ajeno.pem", "cliente_ajeno.key"); lanza si la carpeta no existe.
std::string certificadoPrueba(const std::string& nombre);

// Conexión a base (vacía: sin base); falla la prueba que la pide si el servidor no responde.
ConexionDB conectarPrueba(const std::string& base);

// Ejecuta texto SQL de preparación (sin parámetros); lanza si falla.
void sqlPrueba(ConexionDB& db, const std::string& sql);

// Filas que da la consulta sql (sin parámetros); lanza si falla.
std::size_t filasDe(ConexionDB& db, const std::string& sql);

// Las sentencias del archivo ruta (separadas por ";" al final de línea), sin las vacías.
std::vector<std::string> sentenciasSQL(const std::string& ruta);

// Ejecuta las sentencias del archivo ruta en orden; lanza si falla.
void cargarArchivoSQL(ConexionDB& db, const std::string& ruta);

// Borra y crea la base nombre con el esquema de la clínica de tests/db.
void crearClinicaPrueba(const std::string& nombre);

// Borra y crea la base nombre con el esquema de catálogos compartidos de tests/db.
void crearCentralPrueba(const std::string& nombre);

// Como crearClinicaPrueba y crearCentralPrueba, con los esquemas mínimos de tests/db: solo las
// columnas que las consultas tienen acordadas, sin claves.
void crearClinicaMinima(const std::string& nombre);
void crearCentralMinima(const std::string& nombre);

// Crea central con sus catálogos de fixtures_central.sql y cada clínica con las filas de
// fixtures_consultas.sql (tests/db).
void crearBasesConFixtures(const std::string& central, const std::vector<std::string>& clinicas);

// Borra la base nombre si existe.
void borrarBasePrueba(const std::string& nombre);

// Nombre entre acentos graves, para texto SQL de preparación.
std::string identificadorSQL(const std::string& nombre);

// config.json que apunta al servidor de pruebas; extra se agrega al objeto (",\"clave\":...").
std::string configPrueba(const std::string& extra = "");

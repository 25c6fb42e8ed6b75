// Descifrado de una entrada AE-2 con OpenSSL y lectura de su flujo Deflate, independientes del
// escritor: para revisar lo que quedó dentro del cifrado.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ayuda/lector_zip.h"

// Datos de una entrada descifrados.
struct EntradaDescifrada {
  std::string error;  // vacío si la contraseña verifica y el código de autenticación coincide
  std::string flujo;  // el flujo Deflate crudo
};

// Descifra la entrada e de los bytes archivo del ZIP con password (PBKDF2-HMAC-SHA1, AES-256 con
// contador little-endian, HMAC-SHA1 del texto cifrado).
EntradaDescifrada descifrarEntrada(const std::string& archivo, const EntradaLeida& e,
                                   const std::string& password);

// Los bloques de un flujo Deflate hecho solo de bloques almacenados.
struct BloquesLeidos {
  std::string error;                // vacío si el flujo entero son bloques almacenados bien hechos
  std::vector<std::size_t> largos;  // LEN de cada bloque
  std::vector<bool> finales;        // BFINAL de cada bloque
  std::string datos;                // los datos de todos, en orden
};

// Lee flujo como una serie de bloques almacenados (BTYPE 00) que termina justo tras el primero con
// BFINAL; error si un bloque es de otro tipo, su NLEN no es el complemento o sobran o faltan bytes.
BloquesLeidos leerBloquesAlmacenados(const std::string& flujo);

// Tipo (BTYPE) del primer bloque del flujo: 0 almacenado, 1 fijo, 2 dinámico; -1 si está vacío.
int tipoPrimerBloque(const std::string& flujo);

// Descomprime un flujo Deflate crudo con zlib; error si no termina bien o sobran bytes.
struct Inflado {
  std::string error;
  std::string datos;
};
Inflado inflarCrudo(const std::string& flujo);

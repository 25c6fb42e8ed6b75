// Revisión de una entrada WinZip AES de un archivo que puede venir dañado: encabezado local,
// contraseña, código de autenticación, flujo Deflate, tamaño, CRC y descriptor de datos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "util/resultado.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/lectura/directorio_zip.h"
#include "zip/lectura/lectura_posicional.h"

// Lo que deja la revisión de una entrada.
struct RevisionEntrada {
  std::string motivo;                // vacío si la entrada está bien
  TipoError tipo = TipoError::otro;  // de la falla: contraseña o autenticación, o cualquier otra
  ResumenBinario resumen{};          // SHA-256 de sus datos, si está bien
  std::uint64_t fin = 0;             // si está bien: dónde terminan sus datos y su descriptor
};

// Recibe en orden los datos en claro de una entrada mientras se revisa. Llegan antes de saber si
// el código de autenticación coincide: solo valen si la revisión sale bien.
using ReceptorDatos = std::function<void(const std::uint8_t* datos, std::size_t n)>;

// Revisa entradas de un archivo, una tras otra; cada hilo usa el suyo (búferes, AES, HMAC, Inflate
// y SHA-256 propios).
class RevisorEntradas {
 public:
  // finDatos: donde empieza el directorio central; ningún dato de entrada pasa de ahí.
  RevisorEntradas(const ArchivoPosicional& archivo, std::uint64_t finDatos, std::string password);
  ~RevisorEntradas();
  RevisorEntradas(const RevisorEntradas&) = delete;
  RevisorEntradas& operator=(const RevisorEntradas&) = delete;

  // Revisa e leyendo sus bytes una sola vez: su defecto del directorio central, el encabezado
  // local (firma, nombre, banderas, método y los campos AES, ZIP64 y ruta Unicode), la contraseña,
  // el código de autenticación, el flujo Deflate, el tamaño, el CRC y el descriptor. Con receptor,
  // le pasa los datos en claro.
  RevisionEntrada revisar(const EntradaDirectorio& e, const ReceptorDatos* receptor = nullptr);

 private:
  struct Contexto;  // búferes y contextos de OpenSSL y zlib
  std::unique_ptr<Contexto> st_;
};

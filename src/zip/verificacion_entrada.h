// Revisión de una entrada WinZip AES de un archivo que puede venir dañado: encabezado local,
// contraseña, código de autenticación, flujo Deflate, tamaño, CRC y descriptor de datos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/resultado.h"
#include "zip/directorio_zip.h"
#include "zip/lectura_posicional.h"
#include "zip/resumen_sha256.h"

// Lo que deja la revisión de una entrada.
struct RevisionEntrada {
  std::string motivo;                // vacío si la entrada está bien
  TipoError tipo = TipoError::otro;  // de la falla: contraseña o autenticación, o cualquier otra
  ResumenBinario resumen{};          // SHA-256 de sus datos, si está bien
};

// Revisa entradas de un archivo, una tras otra; cada hilo usa el suyo (búferes, AES, HMAC, Inflate
// y SHA-256 propios).
class RevisorEntradas {
 public:
  // finDatos: donde empieza el directorio central; ningún dato de entrada pasa de ahí.
  RevisorEntradas(const ArchivoPosicional& archivo, std::uint64_t finDatos, std::string password);
  ~RevisorEntradas();
  RevisorEntradas(const RevisorEntradas&) = delete;
  RevisorEntradas& operator=(const RevisorEntradas&) = delete;

  // Revisa e leyendo sus bytes una sola vez. Con contenido, guarda ahí sus datos si no pasan de
  // maximo bytes (si pasan, la entrada falla).
  RevisionEntrada revisar(const EntradaDirectorio& e, std::string* contenido = nullptr,
                          std::size_t maximo = 0);

 private:
  struct Contexto;  // búferes y contextos de OpenSSL y zlib
  std::unique_ptr<Contexto> st_;
};

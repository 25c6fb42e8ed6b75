// Modo contador de WinZip AES desde cualquier posición del flujo cifrado de una entrada.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "util/resultado.h"

// Flujo de clave AES-256 en modo contador de WinZip: el bloque de 16 bytes en la posición p del
// flujo usa el contador p / 16 + 1, en little-endian. Cada hilo usa el suyo.
class ContadorAes {
 public:
  ContadorAes();
  ~ContadorAes();
  ContadorAes(const ContadorAes&) = delete;
  ContadorAes& operator=(const ContadorAes&) = delete;

  // Prepara la clave de cifrado de 32 bytes.
  Estado iniciar(const std::uint8_t* clave);
  // Cifra (o descifra) en su lugar n bytes que ocupan la posición posicion del flujo cifrado.
  Estado cifrar(std::uint64_t posicion, std::uint8_t* datos, std::size_t n);
  // Cifra n bytes de origen en destino (pueden ser el mismo búfer), en la posición posicion.
  Estado cifrar(std::uint64_t posicion, const std::uint8_t* origen, std::uint8_t* destino,
                std::size_t n);

 private:
  struct Contexto;  // contexto de AES de OpenSSL y flujo de clave
  std::unique_ptr<Contexto> ctx_;
};

// SHA-256 incremental de OpenSSL, liberado al salir del ámbito.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/resultado.h"

constexpr std::size_t kLargoSha256 = 32;
using ResumenBinario = std::array<std::uint8_t, kLargoSha256>;

class ResumenSha256 {
 public:
  ResumenSha256();
  ~ResumenSha256();
  ResumenSha256(const ResumenSha256&) = delete;
  ResumenSha256& operator=(const ResumenSha256&) = delete;

  // Agrega n bytes al resumen en curso.
  Estado agregar(const void* datos, std::size_t n);
  // Termina el resumen de lo agregado y empieza otro vacío.
  Resultado<ResumenBinario> terminar();
  // Descarta lo agregado y empieza otro vacío.
  void reiniciar() { iniciado_ = false; }

 private:
  Estado iniciar();
  struct Contexto;  // contexto EVP_MD_CTX de OpenSSL
  std::unique_ptr<Contexto> ctx_;
  bool iniciado_ = false;
};

// Los bytes del resumen en hexadecimal con minúsculas (64 caracteres).
std::string hexResumen(const ResumenBinario& r);

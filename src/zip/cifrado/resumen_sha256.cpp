/*
 * Computes SHA-256 digests piece by piece and writes them as hexadecimal. Starting is lazy: adding
 * and finishing both begin a digest if none is running, so one object serves several digests in
 * turn with the same OpenSSL context. iniciado_ carries that state, and clearing it is enough to
 * drop earlier data because the next start reinitializes the context.
 */
#include "zip/cifrado/resumen_sha256.h"

#include <openssl/evp.h>

#include "zip/cifrado/error_openssl.h"

namespace {

// El algoritmo se busca una vez por proceso: buscarlo en cada inicio cuesta más que un archivo
// pequeño.
const EVP_MD* sha256() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

}  // namespace

struct ResumenSha256::Contexto {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

ResumenSha256::ResumenSha256() : ctx_(std::make_unique<Contexto>()) {}

ResumenSha256::~ResumenSha256() = default;

Estado ResumenSha256::iniciar() {
  if (iniciado_) return exito();
  if (!ctx_->md || !sha256() || EVP_DigestInit_ex(ctx_->md.get(), sha256(), nullptr) != 1)
    return Error{errorOpenSSL("no se pudo iniciar SHA-256")};
  iniciado_ = true;
  return exito();
}

Estado ResumenSha256::agregar(const void* datos, std::size_t n) {
  Estado e = iniciar();
  if (!e) return e;
  if (n > 0 && EVP_DigestUpdate(ctx_->md.get(), datos, n) != 1)
    return Error{errorOpenSSL("no se pudo calcular SHA-256")};
  return exito();
}

Resultado<ResumenBinario> ResumenSha256::terminar() {
  // With nothing added, this starts a digest here and the result is the SHA-256 of empty input.
  Estado e = iniciar();
  if (!e) return e.error();
  ResumenBinario r{};
  unsigned int largo = 0;
  // Cleared before finalizing, so the next use starts afresh even if this one fails.
  iniciado_ = false;
  if (EVP_DigestFinal_ex(ctx_->md.get(), r.data(), &largo) != 1 || largo != kLargoSha256)
    return Error{errorOpenSSL("no se pudo calcular SHA-256")};
  return r;
}

std::string hexResumen(const ResumenBinario& r) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * r.size());
  for (std::uint8_t b : r) {
    // High half first: 0xA5 becomes "a5".
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 0xF]);
  }
  return s;
}

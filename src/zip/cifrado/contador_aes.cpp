/*
 * Generates an AES-256 counter keystream and XORs it over data, so the same call encrypts and
 * decrypts. iniciar must set the key before cifrar is used. After that, cifrar derives the counter
 * from the position it receives, so pieces may be processed in any order. The context holds the
 * keyed cipher and a work buffer that each round overwrites.
 */
#include "zip/cifrado/contador_aes.h"
#include "zip/cifrado/error_openssl.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kBloquesCtr = 256;  // bloques de 16 bytes cifrados por llamada a EVP

// Fetched once per process; if the fetch fails the pointer stays null and iniciar returns an
// error.
const EVP_CIPHER* cifradoEcb() {
  static EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
  return c;
}

// destino = origen ^ flujo, de 8 en 8 bytes.
void aplicarFlujo(const std::uint8_t* origen, std::uint8_t* destino, const std::uint8_t* flujo,
                  std::size_t n) {
  // memcpy lets the buffers have any alignment. Each word is read before it is written, so origen
  // and destino may be the same buffer.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, origen + i, 8);
    std::memcpy(&b, flujo + i, 8);
    a ^= b;
    std::memcpy(destino + i, &a, 8);
  }
  for (; i < n; i++) destino[i] = origen[i] ^ flujo[i];
}

}  // namespace

struct ContadorAes::Contexto {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> aes{nullptr, EVP_CIPHER_CTX_free};
  alignas(16) std::uint8_t flujo[kBloquesCtr * 16];  // bloques de contador y luego flujo de clave
};

ContadorAes::ContadorAes() : ctx_(std::make_unique<Contexto>()) {}

ContadorAes::~ContadorAes() = default;

Estado ContadorAes::iniciar(const std::uint8_t* clave) {
  // The OpenSSL context is kept when the key changes; only the initialization below is repeated.
  if (!ctx_->aes) ctx_->aes.reset(EVP_CIPHER_CTX_new());
  if (!ctx_->aes || !cifradoEcb() ||
      EVP_EncryptInit_ex2(ctx_->aes.get(), cifradoEcb(), clave, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx_->aes.get(), 0) != 1) {
    return Error{errorOpenSSL("no se pudo iniciar AES")};
  }
  return exito();
}

Estado ContadorAes::cifrar(std::uint64_t posicion, std::uint8_t* datos, std::size_t n) {
  return cifrar(posicion, datos, datos, n);
}

Estado ContadorAes::cifrar(std::uint64_t posicion, const std::uint8_t* origen,
                           std::uint8_t* destino, std::size_t n) {
  // Position 40 gives counter 40 / 16 + 1 = 3 and salto 8, the bytes of that block to skip.
  std::uint64_t contador = posicion / 16 + 1;
  std::size_t salto = static_cast<std::size_t>(posicion % 16);
  while (n > 0) {
    // Bloques de contador (64 bits bajos en little-endian, los altos en cero) cifrados en ECB.
    const std::size_t bloques = std::min(kBloquesCtr, (salto + n + 15) / 16);
    std::uint8_t* b = ctx_->flujo;
    for (std::size_t i = 0; i < bloques; i++, b += 16, contador++) {
      // Low byte first: counter 258 is written as 02 01 followed by zeros.
      for (int k = 0; k < 8; k++) b[k] = static_cast<std::uint8_t>(contador >> (8 * k));
      std::memset(b + 8, 0, 8);
    }
    int largo = 0;
    if (EVP_EncryptUpdate(ctx_->aes.get(), ctx_->flujo, &largo, ctx_->flujo,
                          static_cast<int>(bloques * 16)) != 1) {
      return Error{errorOpenSSL("no se pudo cifrar")};
    }
    // With salto 8 and n 20, (8 + 20 + 15) / 16 = 2 blocks leave 32 - 8 = 24 usable bytes, so k is
    // 20.
    const std::size_t k = std::min(n, bloques * 16 - salto);
    aplicarFlujo(origen, destino, ctx_->flujo + salto, k);
    origen += k;
    destino += k;
    n -= k;
    // Only the first round can begin inside a block; a further round follows a fully used buffer.
    salto = 0;
  }
  return exito();
}

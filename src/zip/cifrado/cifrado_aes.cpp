// SHA1_Transform está marcada como obsoleta en OpenSSL 3, pero sigue en la biblioteca: la usa
// la derivación de claves, que repite 1000 veces dos compresiones SHA-1 con estados fijos.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "zip/cifrado/cifrado_aes.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

#include "zip/cifrado/contador_aes.h"
#include "zip/cifrado/error_openssl.h"

namespace {

constexpr int kIteraciones = 1000;

void escribirBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Estado SHA-1 tras comprimir un bloque de 64 bytes (la clave HMAC con su relleno).
void estadoTrasBloque(const std::uint8_t* bloque, SHA_CTX& ctx) {
  SHA1_Init(&ctx);
  SHA1_Update(&ctx, bloque, 64);
}

// Aplica una compresión SHA-1 al bloque partiendo del estado base; deja el resumen en salida.
void comprimir(const SHA_CTX& base, const std::uint8_t* bloque, std::uint8_t* salida) {
  SHA_CTX c = base;
  SHA1_Transform(&c, bloque);
  escribirBE32(salida, c.h0);
  escribirBE32(salida + 4, c.h1);
  escribirBE32(salida + 8, c.h2);
  escribirBE32(salida + 12, c.h3);
  escribirBE32(salida + 16, c.h4);
}

// PBKDF2-HMAC-SHA1 (RFC 8018) con los estados internos y externos del HMAC calculados una vez.
// Propia y no PKCS5_PBKDF2_HMAC de OpenSSL porque cada entrada del archivo deriva sus claves (y
// verificar las vuelve a derivar): con 1000 iteraciones esta va unas tres veces y media más rápido
// (medido), con la misma salida (CifradoAes.DerivacionComoOpenSSL la compara con
// PKCS5_PBKDF2_HMAC). Los bloques de salida son independientes: se calculan a la par, iteración
// por iteración, para que el procesador solape sus compresiones en vez de esperar cada una.
void pbkdf2Sha1(const std::string& password, const std::uint8_t* sal, std::size_t largoSal,
                std::uint8_t* salida, std::size_t largo) {
  std::uint8_t clave[64] = {};
  if (password.size() > 64) {
    SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), clave);
  } else {
    std::memcpy(clave, password.data(), password.size());
  }
  std::uint8_t ipad[64], opad[64];
  for (int i = 0; i < 64; i++) {
    ipad[i] = clave[i] ^ 0x36;
    opad[i] = clave[i] ^ 0x5c;
  }
  SHA_CTX interno, externo;
  estadoTrasBloque(ipad, interno);
  estadoTrasBloque(opad, externo);

  // Bloques de salida calculados a la par (AES-256 pide 66 bytes: cuatro).
  constexpr std::size_t kALaPar = 4;
  for (std::uint32_t primero = 1; largo > 0; primero += kALaPar) {
    const std::size_t bloques = std::min(kALaPar, (largo + 19) / 20);
    // Bloque de 64 bytes para un mensaje de 20 bytes tras el bloque de la clave: 84 bytes = 672
    // bits. bloqueU lleva U de cada iteración; bloqueH, el resumen interno.
    std::uint8_t bloqueU[kALaPar][64] = {};
    std::uint8_t bloqueH[kALaPar][64];
    std::uint8_t t[kALaPar][20];
    for (std::size_t b = 0; b < bloques; b++) {
      bloqueU[b][20] = 0x80;
      bloqueU[b][62] = 0x02;
      bloqueU[b][63] = 0xA0;
      std::memcpy(bloqueH[b], bloqueU[b], 64);
      // U1 = HMAC(sal || INT(indice)), por la vía normal.
      SHA_CTX c = interno;
      std::uint8_t num[4];
      escribirBE32(num, primero + static_cast<std::uint32_t>(b));
      SHA1_Update(&c, sal, largoSal);
      SHA1_Update(&c, num, 4);
      std::uint8_t resumen[20];
      SHA1_Final(resumen, &c);
      c = externo;
      SHA1_Update(&c, resumen, 20);
      SHA1_Final(bloqueU[b], &c);
      std::memcpy(t[b], bloqueU[b], 20);
    }
    for (int j = 1; j < kIteraciones; j++) {
      for (std::size_t b = 0; b < bloques; b++) comprimir(interno, bloqueU[b], bloqueH[b]);
      for (std::size_t b = 0; b < bloques; b++) {
        comprimir(externo, bloqueH[b], bloqueU[b]);
        for (int k = 0; k < 20; k++) t[b][k] ^= bloqueU[b][k];
      }
    }
    for (std::size_t b = 0; b < bloques && largo > 0; b++) {
      std::size_t n = largo < 20 ? largo : 20;
      std::memcpy(salida, t[b], n);
      salida += n;
      largo -= n;
    }
  }
}

EVP_MAC* macHmac() {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

}  // namespace

Estado generarSal(std::uint8_t* sal, std::size_t n) {
  if (RAND_bytes(sal, static_cast<int>(n)) != 1) {
    return Error{errorOpenSSL("no se pudo generar la sal aleatoria")};
  }
  return exito();
}

Estado derivarClaves(const std::string& password, MaterialAes& m) {
  std::uint8_t claves[66];
  pbkdf2Sha1(password, m.sal, kLargoSal, claves, sizeof claves);
  std::memcpy(m.claveCifrado, claves, 32);
  std::memcpy(m.claveAutenticacion, claves + 32, 32);
  std::memcpy(m.verificador, claves + 64, 2);
  OPENSSL_cleanse(claves, sizeof claves);
  return exito();
}

Resultado<MaterialAes> nuevoMaterial(const std::string& password) {
  MaterialAes m;
  Estado e = generarSal(m.sal, kLargoSal);
  if (!e) return e.error();
  e = derivarClaves(password, m);
  if (!e) return e.error();
  return m;
}

struct CifradorAes::Contexto {
  ContadorAes ctr;
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> hmac{nullptr, EVP_MAC_CTX_free};
  std::uint64_t posicion = 0;  // bytes cifrados de la entrada
};

CifradorAes::CifradorAes() : ctx_(std::make_unique<Contexto>()) {}

CifradorAes::~CifradorAes() = default;

Estado CifradorAes::iniciar(const MaterialAes& m) {
  if (!ctx_->hmac && macHmac()) ctx_->hmac.reset(EVP_MAC_CTX_new(macHmac()));
  if (!ctx_->hmac) return Error{errorOpenSSL("no se pudo iniciar HMAC-SHA1")};
  Estado e = ctx_->ctr.iniciar(m.claveCifrado);
  if (!e) return e;
  char sha1[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha1, 0),
                         OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(ctx_->hmac.get(), m.claveAutenticacion, 32, params) != 1) {
    return Error{errorOpenSSL("no se pudo iniciar HMAC-SHA1")};
  }
  ctx_->posicion = 0;
  return exito();
}

Estado CifradorAes::cifrar(std::uint8_t* datos, std::size_t n) {
  Estado e = ctx_->ctr.cifrar(ctx_->posicion, datos, n);
  if (!e) return e;
  return agregarCifrados(datos, n);
}

Estado CifradorAes::descifrar(std::uint8_t* datos, std::size_t n) {
  const std::uint64_t posicion = ctx_->posicion;
  Estado e = agregarCifrados(datos, n);
  if (!e) return e;
  return ctx_->ctr.cifrar(posicion, datos, n);
}

Estado CifradorAes::agregarCifrados(const std::uint8_t* datos, std::size_t n) {
  if (n > 0 && EVP_MAC_update(ctx_->hmac.get(), datos, n) != 1) {
    return Error{errorOpenSSL("no se pudo autenticar")};
  }
  ctx_->posicion += n;
  return exito();
}

Estado CifradorAes::autenticacion(std::uint8_t* codigo) {
  std::uint8_t mac[EVP_MAX_MD_SIZE];
  std::size_t largo = 0;
  if (EVP_MAC_final(ctx_->hmac.get(), mac, &largo, sizeof mac) != 1 ||
      largo < kLargoAutenticacion) {
    return Error{errorOpenSSL("no se pudo autenticar")};
  }
  std::memcpy(codigo, mac, kLargoAutenticacion);
  return exito();
}

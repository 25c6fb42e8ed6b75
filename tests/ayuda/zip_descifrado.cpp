/*
 * Checks and decrypts an entry into its raw Deflate stream, which can then be walked block by
 * block as stored data, inflated with zlib, or just asked for its first block type. Failures are
 * reported in the result's error field, and the first one found ends the work. Decryption leaves
 * flujo empty on failure, while the two stream readers keep the data gathered up to that point.
 */
#include "ayuda/zip_descifrado.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <cstdint>
#include <memory>

namespace {

// Byte sizes of the parts around the ciphertext: salt and verifier before it, authentication code
// after it, 28 bytes in total.
constexpr std::size_t kSal = 16, kVerificador = 2, kCodigo = 10;

std::uint64_t leerLE16(const std::string& s, std::size_t p) {
  return static_cast<unsigned char>(s[p]) | static_cast<unsigned char>(s[p + 1]) << 8;
}

}  // namespace

EntradaDescifrada descifrarEntrada(const std::string& archivo, const EntradaLeida& e,
                                   const std::string& password) {
  EntradaDescifrada r;
  // The minimum size keeps the later subtraction of the 28 extra bytes from wrapping around;
  // exactly 28 means an empty ciphertext.
  if (e.comprimido < kSal + kVerificador + kCodigo ||
      e.inicioDatos + e.comprimido > archivo.size()) {
    r.error = "datos de la entrada fuera del archivo";
    return r;
  }
  const std::string datos = archivo.substr(e.inicioDatos, e.comprimido);
  // One derivation yields 32 bytes of AES key, 32 of HMAC key and the 2-byte verifier at offset
  // 64.
  unsigned char claves[66];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(datos.data()), kSal, 1000,
                        EVP_sha1(), sizeof claves, claves) != 1) {
    r.error = "PBKDF2 falló";
    return r;
  }
  // Two bytes let roughly one wrong password in 65536 through; the HMAC comparison below then
  // rejects it.
  if (datos.compare(kSal, kVerificador, reinterpret_cast<const char*>(claves + 64), 2) != 0) {
    r.error = "la contraseña no verifica";
    return r;
  }
  const std::string cifrado =
      datos.substr(kSal + kVerificador, datos.size() - kSal - kVerificador - kCodigo);
  unsigned char mac[20];
  unsigned int largoMac = 0;
  // The code covers the ciphertext, so it is checked before decrypting. SHA-1 gives 20 bytes, of
  // which the entry stores the first 10.
  HMAC(EVP_sha1(), claves + 32, 32, reinterpret_cast<const unsigned char*>(cifrado.data()),
       cifrado.size(), mac, &largoMac);
  if (datos.compare(datos.size() - kCodigo, kCodigo, reinterpret_cast<const char*>(mac), kCodigo) !=
      0) {
    r.error = "el código de autenticación no coincide";
    return r;
  }
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // ECB encrypts counter blocks to make a keystream, which is why decryption uses the encrypt
  // direction. OpenSSL's own CTR mode increments the counter as big-endian, which would not match
  // this format.
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, claves, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  r.flujo = cifrado;
  for (std::size_t b = 0; b * 16 < r.flujo.size(); b++) {
    unsigned char contador[16] = {}, clave[16];
    // Counting starts at 1: block 0 uses 1, and block 255 uses 256, stored as bytes 00 01.
    const std::uint64_t c = b + 1;
    for (int k = 0; k < 8; k++) contador[k] = static_cast<unsigned char>(c >> (8 * k));
    int largo = 0;
    EVP_EncryptUpdate(ctx.get(), clave, &largo, contador, 16);
    // The last block may be partial: a 20-byte stream takes 4 bytes from its second keystream
    // block.
    for (std::size_t k = 0; k < 16 && b * 16 + k < r.flujo.size(); k++)
      r.flujo[b * 16 + k] = static_cast<char>(r.flujo[b * 16 + k] ^ clave[k]);
  }
  return r;
}

BloquesLeidos leerBloquesAlmacenados(const std::string& flujo) {
  BloquesLeidos r;
  std::size_t p = 0;
  for (;;) {
    // A stored block opens with one header byte, LEN and NLEN, 5 bytes in all. The number in the
    // message counts from zero.
    if (p + 5 > flujo.size()) {
      r.error = "flujo cortado en el bloque " + std::to_string(r.largos.size());
      return r;
    }
    const auto cabeza = static_cast<unsigned char>(flujo[p]);
    // BFINAL en el bit 0, BTYPE en los bits 1-2; el resto del byte es relleno hasta la frontera.
    if ((cabeza >> 1) != 0) {
      r.error = "bloque " + std::to_string(r.largos.size()) + " no almacenado: byte " +
                std::to_string(cabeza);
      return r;
    }
    const std::uint64_t largo = leerLE16(flujo, p + 1), complemento = leerLE16(flujo, p + 3);
    // For LEN 5, NLEN must be 0xFFFA.
    if ((largo ^ 0xFFFF) != complemento) {
      r.error = "NLEN no es el complemento de LEN";
      return r;
    }
    p += 5;
    if (p + largo > flujo.size()) {
      r.error = "datos del bloque cortados";
      return r;
    }
    r.largos.push_back(largo);
    r.finales.push_back(cabeza & 1);
    r.datos.append(flujo, p, largo);
    p += largo;
    if (cabeza & 1) break;
  }
  if (p != flujo.size()) r.error = "bytes después del bloque final";
  return r;
}

int tipoPrimerBloque(const std::string& flujo) {
  if (flujo.empty()) return -1;
  return (static_cast<unsigned char>(flujo[0]) >> 1) & 3;
}

Inflado inflarCrudo(const std::string& flujo) {
  Inflado r;
  z_stream z{};
  // Negative window bits select raw Deflate, without zlib header or trailer, with a 32 KB window.
  if (inflateInit2(&z, -15) != Z_OK) {
    r.error = "inflateInit2 falló";
    return r;
  }
  std::unique_ptr<z_stream, decltype(&inflateEnd)> guardia(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(flujo.data()));
  z.avail_in = static_cast<uInt>(flujo.size());
  char buf[65536];
  int rc = Z_OK;
  // Truncated input ends the loop too: once inflate can make no progress it returns Z_BUF_ERROR.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    r.datos.append(buf, sizeof buf - z.avail_out);
  }
  if (rc != Z_STREAM_END) {
    r.error = "inflate: " + std::to_string(rc);
  } else if (z.avail_in != 0) {
    r.error = "bytes después del final del flujo";
  }
  return r;
}

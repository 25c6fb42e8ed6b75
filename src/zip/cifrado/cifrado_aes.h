// Cifrado WinZip AES (AE-2, claves de 256 bits): derivación de claves, contador y autenticación.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/resultado.h"

constexpr std::size_t kLargoSal = 16;            // sal de AES-256
constexpr std::size_t kLargoVerificador = 2;     // valor de verificación de la contraseña
constexpr std::size_t kLargoAutenticacion = 10;  // primeros bytes del HMAC-SHA1 guardados

// Claves de una entrada: derivadas de la contraseña y de la sal de la entrada.
struct MaterialAes {
  std::uint8_t sal[kLargoSal] = {};
  std::uint8_t claveCifrado[32] = {};
  std::uint8_t claveAutenticacion[32] = {};
  std::uint8_t verificador[kLargoVerificador] = {};
};

// Llena sal con bytes aleatorios de la fuente segura del sistema.
Estado generarSal(std::uint8_t* sal, std::size_t n);

// PBKDF2-HMAC-SHA1 de 1000 iteraciones sobre los bytes de la contraseña: 2 × 32 + 2 bytes.
Estado derivarClaves(const std::string& password, MaterialAes& material);

// Sal nueva y claves derivadas de ella.
Resultado<MaterialAes> nuevoMaterial(const std::string& password);

// Cifra en modo contador de WinZip (contador little-endian desde 1) y autentica el texto cifrado.
class CifradorAes {
 public:
  CifradorAes();
  ~CifradorAes();
  CifradorAes(const CifradorAes&) = delete;
  CifradorAes& operator=(const CifradorAes&) = delete;

  // Empieza una entrada con sus claves: contador en cero, HMAC nuevo.
  Estado iniciar(const MaterialAes& material);
  // Cifra datos en su lugar y los agrega a la autenticación.
  Estado cifrar(std::uint8_t* datos, std::size_t n);
  // Agrega a la autenticación n bytes que otro ContadorAes ya cifró en la posición que les toca
  // (la que sigue a lo cifrado hasta ahora); el contador avanza n bytes.
  Estado agregarCifrados(const std::uint8_t* datos, std::size_t n);
  // Agrega datos cifrados a la autenticación y los descifra en su lugar (el sentido contrario de
  // cifrar).
  Estado descifrar(std::uint8_t* datos, std::size_t n);
  // Termina la autenticación: los primeros 10 bytes del HMAC-SHA1 del texto cifrado.
  Estado autenticacion(std::uint8_t* codigo);

 private:
  struct Contexto;  // contador AES, contexto HMAC de OpenSSL y posición en la entrada
  std::unique_ptr<Contexto> ctx_;
};

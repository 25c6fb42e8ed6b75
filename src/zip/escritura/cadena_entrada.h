// La cadena de etapas de una entrada en el hilo que la escribe: Deflate o bloques almacenados, AES
// en modo contador con HMAC-SHA1, y el SHA-256 de los datos en claro para la lista de sumas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/compresor_deflate.h"
#include "util/resultado.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/bloques_almacenados.h"
#include "zip/escritura/salida_sellada.h"

constexpr int kNivelDeflate = 5;    // nivel de las entradas del archivo
constexpr int kDeflateCrudo = -15;  // ventana de 32 KiB sin envoltura zlib

// Cómo se comprime una entrada.
enum class CompresionEntrada {
  // Los primeros 64 KiB (o la entrada entera si es menor) deciden: si Deflate casi no los reduce
  // (zip/escritura/prueba_deflate.h), bloques almacenados; si no, sale lo mismo que con Deflate.
  Prueba,
  Deflate,     // todo por Deflate nivel 5
  Almacenada,  // todo en bloques almacenados
};

// Las etapas de una entrada, una tras otra. Se reusa de una entrada a la siguiente.
class CadenaEntrada {
 public:
  // Empieza una entrada con sus claves.
  Estado iniciar(const MaterialAes& material, CompresionEntrada compresion);
  // Pasa n bytes en claro por las etapas; lo sellado va a salida.
  Estado agregar(const std::uint8_t* datos, std::size_t n, SalidaSellada& salida);
  // Termina el flujo comprimido y su sello (lo que falta va a salida); deja el código de
  // autenticación (kLargoAutenticacion bytes) y el SHA-256 de lo recibido.
  Estado terminar(SalidaSellada& salida, std::uint8_t* codigo, ResumenBinario& resumen);
  // Verdadero si la entrada va (o ya se decidió que va) en bloques almacenados.
  bool almacenada() const { return via_ == CompresionEntrada::Almacenada; }

 private:
  Estado desinflar(const std::uint8_t* datos, std::size_t n, SalidaSellada& salida);
  Estado terminarDeflate(SalidaSellada& salida);
  Estado entregar(std::uint8_t* datos, std::size_t n, SalidaSellada& salida);
  Estado decidirConMuestra(std::uint64_t comprimido, SalidaSellada& salida);
  Estado almacenar(const std::uint8_t* datos, std::size_t n, SalidaSellada& salida);
  Estado escribirBloqueAlmacenado(bool final, SalidaSellada& salida);
  // Cifra datos en su lugar, los autentica y los da a salida.
  Estado sellar(std::uint8_t* datos, std::size_t n, SalidaSellada& salida);

  CompresionEntrada via_ = CompresionEntrada::Deflate;  // Prueba hasta decidir con la muestra
  CompresorDeflate deflate_{kNivelDeflate, kDeflateCrudo};
  CifradorAes cifrador_;
  ResumenSha256 sha_;
  std::vector<std::uint8_t> bufDeflate_;  // salida de Deflate antes de sellarla
  std::vector<std::uint8_t> muestra_;     // en prueba: los datos de la entrada hasta 64 KiB
  std::vector<std::uint8_t> retenido_;    // en prueba: la salida de Deflate de la muestra
  BloquesAlmacenados bloques_;            // almacenada: el bloque en curso
};

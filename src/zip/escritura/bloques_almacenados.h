// Datos partidos en bloques Deflate almacenados (BTYPE 00): encabezado de 5 bytes y hasta 65535
// bytes cada uno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "util/resultado.h"
#include "zip/cifrado/contador_aes.h"

constexpr std::size_t kEncabezadoAlmacenado = 5;
constexpr std::size_t kMaximoAlmacenado = 65535;

// Posición, en el flujo de bloques almacenados de una entrada, del byte d de sus datos: cada bloque
// lleno de kMaximoAlmacenado bytes va precedido de su encabezado.
constexpr std::uint64_t posicionAlmacenada(std::uint64_t d) {
  return d + kEncabezadoAlmacenado * (d / kMaximoAlmacenado + 1);
}

// Posición, en ese flujo, del primer byte que corresponde a los datos desde el byte d: el
// encabezado del bloque que empieza en d, o el byte d mismo si cae dentro de un bloque.
constexpr std::uint64_t inicioTramoAlmacenado(std::uint64_t d) {
  return d + kEncabezadoAlmacenado * ((d + kMaximoAlmacenado - 1) / kMaximoAlmacenado);
}

// Tamaño de un archivo que todavía no se conoce: sus bloques almacenados siguen llenos y sin marca
// de final.
constexpr std::uint64_t kTamanoDesconocido = UINT64_MAX;

// Escribe en salida, cifrado con ctr en su posición del flujo de la entrada, el tramo del flujo de
// bloques almacenados de un archivo de total bytes que corresponde a sus n bytes de datos desde el
// byte inicio (de inicioTramoAlmacenado(inicio) a inicioTramoAlmacenado(inicio + n)): los
// encabezados de los bloques que empiezan en él y los datos, que se leen una sola vez. Descifrado,
// da los mismos bytes que BloquesAlmacenados para cualquier corte; devuelve cuántos escribió.
Resultado<std::size_t> armarTramoAlmacenadoCifrado(ContadorAes& ctr, const std::uint8_t* datos,
                                                   std::size_t n, std::uint64_t inicio,
                                                   std::uint64_t total, std::uint8_t* salida);

// Un bloque almacenado en armado. Quien lo usa cierra un bloque lleno solo cuando llega el byte
// siguiente, así el último del flujo lleva la marca de final.
class BloquesAlmacenados {
 public:
  BloquesAlmacenados();

  // Copia al bloque en curso lo que cabe de datos; devuelve cuántos bytes tomó.
  std::size_t agregar(const std::uint8_t* datos, std::size_t n);
  bool lleno() const { return largo_ == kMaximoAlmacenado; }
  bool vacio() const { return largo_ == 0; }
  // Pone el encabezado (final: último bloque del flujo) y da el bloque entero, que el llamador
  // puede cifrar en su lugar; el siguiente agregar empieza un bloque nuevo.
  std::span<std::uint8_t> cerrar(bool final);

 private:
  std::vector<std::uint8_t> buf_;  // encabezado y datos
  std::size_t largo_ = 0;          // datos en el bloque en curso
};

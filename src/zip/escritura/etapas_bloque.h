// Las etapas de una entrada sobre un bloque de su archivo, como las corren los trabajadores:
// Deflate con el diccionario del bloque o bloques almacenados cifrados en su posición, y el sello
// en orden (AES en modo contador con HMAC-SHA1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "util/compresor_deflate.h"
#include "util/resultado.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/contador_aes.h"
#include "zip/escritura/bloques_almacenados.h"

// Un bloque leído de un archivo y lo que sale de él. Los búferes conservan su capacidad de un
// bloque al siguiente; vaciarBloque deja lo demás como nuevo.
struct BloqueEntrada {
  std::vector<std::uint8_t> leidos;
  std::vector<std::uint8_t> diccionario;  // los 32 KiB previos del archivo
  std::vector<std::uint8_t> comprimidos;  // su tramo del flujo Deflate; cifrado al sellarlo
  std::size_t largoLeidos = 0;
  std::uint64_t inicio = 0;  // posición de lo leído en el archivo
  std::size_t largoDiccionario = 0;
  bool ultimo = false;  // bloque corto: cierra el flujo Deflate
  bool final = false;   // último bloque de su archivo (corto, o lleno y seguido del fin)
  // Tamaño del archivo si termina antes de que acabe el bloque siguiente; si no, desconocido.
  std::uint64_t tamanoArchivo = kTamanoDesconocido;
  std::size_t largoComprimidos = 0;  // bytes de su tramo en comprimidos
};

// Deja b sin datos, con sus búferes.
void vaciarBloque(BloqueEntrada& b);

constexpr std::size_t kVentanaDeflate = 32 * 1024;

// Los últimos 32 KiB leídos de un archivo (menos al comienzo), el diccionario del bloque siguiente.
struct VentanaDeflate {
  std::uint8_t datos[kVentanaDeflate];
  std::size_t largo = 0;
};

// Da al bloque recién leído la ventana como diccionario y, si no es el último, deja en la ventana
// los 32 KiB que terminan con él.
void pasarVentana(VentanaDeflate& v, BloqueEntrada& b);

// Comprime lo leído del bloque con su diccionario: Z_SYNC_FLUSH, o Z_FINISH en el último; un
// bloque final lleno termina con un bloque fijo final vacío.
Estado comprimirBloque(CompresorDeflate& compresor, BloqueEntrada& b);

// Primer bloque de un archivo: comprime la muestra (los primeros 64 KiB, o el archivo entero si es
// menor) y decide con ella si el archivo se almacena, sin comprimirla dos veces; decidir recibe
// la decisión en cuanto se toma (comprimir si algo falla). Si conviene comprimir, sigue con el
// resto del bloque: sale lo mismo que con comprimirBloque.
Estado probarPrimerBloque(CompresorDeflate& compresor, BloqueEntrada& b,
                          const std::function<void(bool almacenar)>& decidir);

// Arma en comprimidos el tramo de bloques almacenados de lo leído, cifrado (AES en modo contador
// con la clave de material) en la posición que ocupa en el flujo de su entrada.
Estado armarYCifrarAlmacenados(ContadorAes& ctr, const MaterialAes& material, BloqueEntrada& b);

// Sella el bloque que sigue en su entrada con el cifrador de ella: cifra lo comprimido (lo
// almacenado ya va cifrado y solo se autentica) y, en el bloque final, deja el código de
// autenticación en codigo (kLargoAutenticacion bytes).
Estado sellarBloque(CifradorAes& cifrador, BloqueEntrada& b, bool almacenado, std::uint8_t* codigo);

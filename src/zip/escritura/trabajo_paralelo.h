// Los trabajos de la compresión en varios hilos: entradas y bloques en el orden del archivo, y lo
// que comparten los de un mismo archivo.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/etapas_bloque.h"

// Destino de los bloques de un archivo, según la prueba de su primer bloque.
enum class Destino { Pendiente, Comprimir, Almacenar };

// Lo que comparten la entrada de un archivo y sus bloques. La decisión la escribe el hilo que
// prueba el primer bloque y la leen los que comprimen los siguientes y el que escribe. Las claves
// las escribe el hilo que las deriva, bajo el candado de la tubería, antes de marcarlas listas.
// El SHA-256 lo lleva cada bloque en su turno, en orden: solo el hilo del bloque cuyo índice es
// bloquesResumidos lo toca; el que escribe lo termina cuando todos los bloques están listos.
// El sello (cifrado de lo comprimido y HMAC) va en orden: lo hace un solo hilo a la vez, el que
// marcó sellando bajo el candado, con el cifrador de la entrada.
struct DecisionArchivo {
  std::atomic<Destino> destino{Destino::Pendiente};
  MaterialAes material;
  bool clavesListas = false;  // bajo el candado: material ya derivado (o su derivación falló)
  bool clavesValidas = false;
  ResumenSha256 resumen;
  std::uint64_t bloquesResumidos = 0;     // bajo el candado
  std::uint64_t bloquesSellados = 0;      // bajo el candado
  bool sellando = false;                  // bajo el candado: un hilo sella sus bloques
  std::unique_ptr<CifradorAes> cifrador;  // del hilo que sella; vuelve a la tubería al final
  bool selloRoto = false;  // del hilo que sella: un bloque quedó sin sellar, los demás tampoco
};

enum class TipoTrabajo { Entrada, Bloque };

// Lo propio de una unidad de trabajo; una nueva empieza con EstadoTrabajo{}.
struct EstadoTrabajo {
  TipoTrabajo tipo = TipoTrabajo::Bloque;
  // Entrada: nombre y sal y claves (las deriva un hilo de trabajo).
  std::string nombre;
  bool zip64 = false;
  MaterialAes material;
  // Bloque: su número en su archivo (lo demás del bloque va en BloqueEntrada).
  std::uint64_t indice = 0;
  std::shared_ptr<DecisionArchivo> decision;  // la de su archivo (también de su entrada)
  bool prueba = false;    // primer bloque de su archivo: su hilo de trabajo decide el destino
  bool resumido = false;  // bajo el candado: sus datos ya están en el SHA-256 de su archivo
  // Último bloque: código de autenticación de la entrada, al sellarlo.
  std::uint8_t codigo[kLargoAutenticacion] = {};
  // Error del hilo de trabajo; vacío si no falló.
  std::string error;
  bool tomado = false;     // bajo el candado: un hilo de trabajo ya lo tiene
  bool procesado = false;  // bajo el candado: comprimido o armado, espera su sello
  bool sellado = false;    // cifrado y autenticado en orden
  bool listo = false;      // bajo el candado: el que escribe ya puede tomarlo
};

// Una unidad de trabajo, en el orden en que sus bytes van al archivo: su bloque, con búferes que
// conservan su capacidad de una unidad a la siguiente, y su estado.
struct Trabajo {
  BloqueEntrada bloque;
  EstadoTrabajo estado;
};

// La escritura en orden de la compresión en varios hilos: cada trabajo listo, tal como salió de los
// trabajadores, al escritor del archivo.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "util/resultado.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/escritura/trabajo_paralelo.h"

// La usa solo el hilo que escribe, con los trabajos en el orden de la cola.
class EscrituraEnOrden {
 public:
  explicit EscrituraEnOrden(EscritorZip& w) : w_(w) {}

  // Escribe el trabajo t, ya listo: una entrada espera a su primer bloque para abrirse (y completa
  // el archivo anterior); un bloque ya sellado va entero, y el final lleva el código de
  // autenticación. Devuelve el error que dejó su trabajador, si hay.
  Estado escribir(Trabajo& t);
  // Completa el archivo cuya entrada se abrió o espera abrirse: uno vacío, sin bloques, abre la
  // suya como Deflate sin datos. Después da al escritor su SHA-256.
  Estado completarArchivo();

 private:
  // Una entrada ya escrita en la cola que el escritor abre con el primer bloque de su archivo.
  struct EntradaPorAbrir {
    std::string nombre;
    MaterialAes material;
    bool zip64 = false;
  };

  Estado abrirEntrada(ModoEntrada modo);

  EscritorZip& w_;
  std::shared_ptr<DecisionArchivo> enEscritura_;  // el de la entrada abierta en el escritor
  std::optional<EntradaPorAbrir> porAbrir_;       // la entrada que espera su primer bloque
};

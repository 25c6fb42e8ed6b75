// Compresión de las páginas terminadas en un hilo de fondo, uno por hilo que escribe documentos:
// la página se comprime mientras el documento sigue con la siguiente.
#pragma once

#include <memory>
#include <string>

#include "pdf/paginas_comprimidas.h"
#include "util/resultado.h"

struct LotePaginas;

// Las páginas de un documento que se comprimen en el fondo. El destructor espera a las que falten.
class PaginasEnFondo {
 public:
  PaginasEnFondo();
  ~PaginasEnFondo();
  PaginasEnFondo(const PaginasEnFondo&) = delete;
  PaginasEnFondo& operator=(const PaginasEnFondo&) = delete;

  // Toma contenido y lo comprime en destino, que debe vivir hasta esperar(); devuelve un búfer
  // vacío para la página siguiente (con la capacidad de uno ya usado, si lo hay). Con muchas
  // páginas en cola, espera a que baje.
  std::string encolar(std::string contenido, PaginaComprimida* destino);

  // Espera a que todo lo encolado esté comprimido; devuelve el primer error.
  Estado esperar();

 private:
  std::shared_ptr<LotePaginas> lote_;
  bool usado_ = false;
};

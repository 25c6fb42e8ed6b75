// Compresión de las páginas terminadas en un hilo de fondo, uno por hilo que escribe documentos:
// la página se comprime mientras el documento sigue con la siguiente. Si el sistema no crea ese
// hilo, o si el hilo que escribe ya es uno de varios que dibujan a la vez, se comprime en el que
// escribe. El hilo de fondo no termina nada: su primer error vuelve en recoger.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "util/resultado.h"

// Nivel de Flate del contenido: rápido; el nivel 6 ahorra ~10 % de bytes a mitad de velocidad.
inline constexpr int kNivelFlatePaginas = 1;

struct LotePaginas;

// Las páginas de los documentos que escriba este hilo se comprimen en él, sin hilo de fondo (los
// mismos bytes). Vale si se llama antes de su primera página.
void comprimirPaginasEnEsteHilo();

// Las páginas de un documento que se comprimen en el fondo. El destructor espera a las que falten.
class PaginasEnFondo {
 public:
  PaginasEnFondo();
  ~PaginasEnFondo();
  PaginasEnFondo(const PaginasEnFondo&) = delete;
  PaginasEnFondo& operator=(const PaginasEnFondo&) = delete;

  // Toma contenido para comprimirlo en un flujo zlib; devuelve un búfer vacío para la página
  // siguiente (con la capacidad de uno ya usado, si lo hay). Con muchas páginas en cola, espera a
  // que baje.
  std::string encolar(std::string contenido);

  // Entrega en el orden en que se encolaron los flujos ya comprimidos; con todas, espera además
  // a los que falten. Devuelve el primer error de compresión.
  Estado recoger(bool todas, const std::function<void(std::string&&)>& entregar);

 private:
  std::shared_ptr<LotePaginas> lote_;
  bool usado_ = false;
};

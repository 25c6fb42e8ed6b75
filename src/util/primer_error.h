// El primer error de un grupo de hilos de trabajo: el primero que falla lo deja, los demás lo ven
// y paran, y el hilo dueño del trabajo lo lee al recogerlo y decide (como el error de fondo de
// LevelDB). Ningún hilo de trabajo termina la corrida.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "util/resultado.h"

class PrimerError {
 public:
  // Guarda e si todavía no hay error; si ya hay uno, e se descarta y devuelve falso.
  bool registrar(Error e);
  // Verdadero si alguno falló; barato, para preguntarlo antes de cada paso.
  bool hay() const { return hay_.load(std::memory_order_acquire); }
  // El primer error, o éxito.
  Estado estado() const;

 private:
  mutable std::mutex mu_;
  std::optional<Error> error_;
  std::atomic<bool> hay_{false};
};

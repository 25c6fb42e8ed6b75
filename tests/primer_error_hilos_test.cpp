// El primer error de un grupo de hilos: de varios que fallan a la vez queda uno solo, el del que
// lo registró primero, y los demás se descartan.
#include "util/primer_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(PrimerError, DeVariosHilosQueFallanALaVezQuedaElPrimeroQueLoRegistro) {
  PrimerError error;
  EXPECT_FALSE(error.hay());
  EXPECT_TRUE(error.estado().ok());

  constexpr int kHilos = 8;
  std::atomic<bool> salida{false};
  std::vector<int> gano(kHilos, 0);
  std::vector<std::thread> hilos;
  for (int i = 0; i < kHilos; ++i)
    hilos.emplace_back([&, i] {
      while (!salida) {
      }
      gano[i] = error.registrar(Error{"falla " + std::to_string(i), TipoError::otro});
    });
  salida = true;
  for (auto& h : hilos) h.join();

  int ganadores = 0;
  std::string ganador;
  for (int i = 0; i < kHilos; ++i)
    if (gano[i]) {
      ++ganadores;
      ganador = "falla " + std::to_string(i);
    }
  EXPECT_EQ(ganadores, 1);
  EXPECT_TRUE(error.hay());
  EXPECT_EQ(error.estado().mensaje(), ganador);
  // Uno posterior, de otro tipo, tampoco lo cambia.
  EXPECT_FALSE(error.registrar(Error{"tarde", TipoError::autenticacion}));
  EXPECT_EQ(error.estado().mensaje(), ganador);
  EXPECT_FALSE(error.estado().es(TipoError::autenticacion));
}

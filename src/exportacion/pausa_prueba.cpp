/*
 * Polls the file named by an environment variable every 10 ms and returns once stat on it fails.
 */
#include "exportacion/pausa_prueba.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

void pausaDePrueba() {
  const char* ruta = std::getenv("EXPORTADOR_PAUSA_PRUEBA");
  if (ruta == nullptr || *ruta == '\0') return;
  struct stat st;
  while (stat(ruta, &st) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

#include "util/diagnostico.h"

#include <unistd.h>

#include <chrono>

#include "util/archivos.h"
#include "util/tiempo.h"

void diagnostico(const std::string& mensaje) {
  std::string linea = fechaDiagnostico(std::chrono::system_clock::now()) + " " + mensaje + "\n";
  (void)escribirTodoEnFd(STDERR_FILENO, linea,
                         "stderr");  // sin error estándar no hay a quién avisar
}

#include "util/diagnostico.h"

#include <unistd.h>

#include <chrono>

#include "util/archivos.h"
#include "util/tiempo.h"

std::string lineaDiagnostico(const std::string& mensaje) {
  return fechaDiagnostico(std::chrono::system_clock::now()) + " " + mensaje + "\n";
}

void diagnostico(const std::string& mensaje) {
  (void)escribirTodoEnFd(STDERR_FILENO, lineaDiagnostico(mensaje),
                         "stderr");  // sin error estándar no hay a quién avisar
}

/*
 * Builds a dated line and writes it to standard error, after running an optional hook kept in an
 * atomic pointer.
 */
#include "util/diagnostico.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "util/descriptor_archivo.h"
#include "util/tiempo.h"

namespace {

std::atomic<void (*)()> antesDeDiagnostico{nullptr};

}  // namespace

void fijarAntesDeDiagnostico(void (*fn)()) {
  antesDeDiagnostico = fn;
}

std::string lineaDiagnostico(const std::string& mensaje) {
  return fechaDiagnostico(std::chrono::system_clock::now()) + " " + mensaje + "\n";
}

void diagnostico(const std::string& mensaje) {
  // The pointer is loaded once, so a concurrent reset to null cannot fall between the test and the
  // call.
  if (auto fn = antesDeDiagnostico.load()) fn();
  (void)escribirTodoEnFd(STDERR_FILENO, lineaDiagnostico(mensaje),
                         "stderr");  // sin error estándar no hay a quién avisar
}

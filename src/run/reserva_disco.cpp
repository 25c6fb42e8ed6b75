#include "run/reserva_disco.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "util/archivos.h"
#include "util/archivos_propios.h"
#include "util/descriptor_archivo.h"

namespace {

// Suficiente para el temporal del estatus, la línea de error de la bitácora y sus metadatos.
constexpr std::size_t kBytesReserva = 64 * 1024;

std::atomic<bool> reservada{false};

}  // namespace

void reservarEspacio() {
  DescriptorArchivo fd(open(kRutaReserva, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.abierto()) return;
  // Bloques escritos de verdad: un archivo disperso no reservaría nada.
  Estado escrito = escribirTodoEnFd(fd.get(), std::string(kBytesReserva, '\0'), kRutaReserva);
  if (!escrito || fsync(fd.get()) != 0) {
    fd.cerrar();
    unlink(kRutaReserva);
    return;
  }
  reservada = true;
}

bool liberarReserva() {
  if (!reservada.exchange(false)) return false;
  unlink(kRutaReserva);
  return true;
}

#include "run/reserva_disco.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "run/archivos_propios.h"
#include "util/apertura_propia.h"
#include "util/archivos.h"
#include "util/descriptor_archivo.h"
#include "util/ruta_completa.h"

namespace {

// Suficiente para el temporal del estatus, la línea de error de la bitácora y sus metadatos.
constexpr std::size_t kBytesReserva = 64 * 1024;

std::atomic<bool> reservada{false};

}  // namespace

Estado reservarEspacio() {
  AperturaPropia a = abrirArchivoPropio(kRutaReserva, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!a.fd.abierto()) {
    // Sin poder crearla tampoco se puede escribir el estatus, y ese error se informa.
    if (a.err != 0 && (a.err == EROFS || a.err == ENOSPC || !existeAlgo(kRutaReserva)))
      return exito();
    return Error{conRutaCompleta(
        std::string("no se puede crear la reserva de disco ") + kRutaReserva + ": " + a.motivo,
        kRutaReserva)};
  }
  // Bloques escritos de verdad: un archivo disperso no reservaría nada.
  Estado escrito = escribirTodoEnFd(a.fd.get(), std::string(kBytesReserva, '\0'), kRutaReserva);
  if (!escrito || fsync(a.fd.get()) != 0) {
    a.fd.cerrar();
    unlink(kRutaReserva);
    return exito();
  }
  reservada = true;
  return exito();
}

bool liberarReserva() {
  if (!reservada.exchange(false)) return false;
  unlink(kRutaReserva);
  return true;
}

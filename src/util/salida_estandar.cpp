#include "util/salida_estandar.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

Error errorDeSalida(int err) {
  // EBADF: la salida llegó cerrada (ocupada por /dev/null de solo lectura) o abierta para leer.
  const std::string motivo = err == EBADF ? "no está abierta para escribir" : std::strerror(err);
  return Error{"No se pudo escribir la salida estándar: " + motivo};
}

}  // namespace

void ocuparDescriptoresEstandar() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open da el menor libre: este mismo, pues los menores ya están abiertos.
    int nulo = open("/dev/null", O_RDONLY);
    if (nulo >= 0 && nulo != fd) close(nulo);
  }
}

Estado escribirSalidaEstandar(std::string_view datos) {
  std::size_t hecho = 0;
  while (hecho < datos.size()) {
    ssize_t n = write(STDOUT_FILENO, datos.data() + hecho, datos.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorDeSalida(errno);
    if (n == 0) return errorDeSalida(EIO);
    hecho += static_cast<std::size_t>(n);
  }
  // Un sistema de archivos en red puede avisar recién al cerrar que no guardó lo escrito.
  if (close(STDOUT_FILENO) != 0 && errno != EINTR) return errorDeSalida(errno);
  return exito();
}

/*
 * Reads and writes whole blocks over system calls that may transfer less than asked. Both read
 * variants share one loop, and leerCompleto builds on it to reach end of file. Errors carry the
 * operation, path and errno text.
 */
#include "util/descriptor_archivo.h"

#include <algorithm>
#include <cstring>

#include "util/llamadas_archivo.h"
#include "util/ruta_completa.h"

std::string errorSistema(const char* op, const std::string& ruta, int err) {
  return conRutaCompleta(std::string(op) + " " + ruta + ": " + std::strerror(err), ruta);
}

Estado escribirTodoEnFd(int fd, std::string_view datos, const std::string& ruta) {
  std::size_t hecho = 0;
  while (hecho < datos.size()) {
    ssize_t n = llamadasArchivo().escribir(fd, datos.data() + hecho, datos.size() - hecho);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{errorSistema("write", ruta, errno)};
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return Error{errorSistema("write", ruta, EIO)};
    hecho += static_cast<std::size_t>(n);
  }
  return exito();
}

namespace {

// Un read o pread de hasta n bytes en p, reintentando tras EINTR.
ssize_t leerUnaVez(int fd, void* p, std::size_t n, std::int64_t desde) {
  for (;;) {
    // read advances the descriptor's own position; pread leaves it alone, so the caller must
    // supply each offset.
    ssize_t k =
        desde == kPosicionActual ? read(fd, p, n) : pread(fd, p, n, static_cast<off_t>(desde));
    if (k >= 0 || errno != EINTR) return k;
  }
}

// leerHastaLlenar, con o sin el rebote de leerPorRebote.
ssize_t llenar(int fd, std::uint8_t* p, std::size_t n, std::int64_t desde, bool conRebote) {
  // El rebote de este hilo: se usa en cada lectura y sigue en la caché del procesador.
  alignas(64) static thread_local std::uint8_t rebote[kLecturaPorLlamada];
  std::size_t total = 0;
  while (total < n) {
    const std::size_t pedir = std::min(n - total, kLecturaPorLlamada);
    const std::int64_t pos =
        desde == kPosicionActual ? desde : desde + static_cast<std::int64_t>(total);
    ssize_t k = leerUnaVez(fd, conRebote ? rebote : p + total, pedir, pos);
    if (k < 0) return -1;
    // End of file: the result is then shorter than n, and this is the only way a short count
    // arises.
    if (k == 0) break;
    if (conRebote) std::memcpy(p + total, rebote, static_cast<std::size_t>(k));
    total += static_cast<std::size_t>(k);
  }
  return static_cast<ssize_t>(total);
}

}  // namespace

ssize_t leerHastaLlenar(int fd, void* datos, std::size_t n, std::int64_t desde) {
  return llenar(fd, static_cast<std::uint8_t*>(datos), n, desde, false);
}

ssize_t leerPorRebote(int fd, void* datos, std::size_t n) {
  return llenar(fd, static_cast<std::uint8_t*>(datos), n, kPosicionActual, true);
}

Estado leerCompleto(int fd, std::string& datos, const std::string& ruta, std::int64_t desde) {
  char buf[65536];
  for (;;) {
    ssize_t n = leerHastaLlenar(fd, buf, sizeof buf, desde);
    if (n < 0) return Error{errorSistema("read", ruta, errno)};
    datos.append(buf, static_cast<std::size_t>(n));
    // A short block therefore means the end. A file of 100000 bytes gives 65536 and then 34464;
    // one of exactly 65536 needs a second read that returns 0.
    if (static_cast<std::size_t>(n) < sizeof buf) return exito();
    if (desde != kPosicionActual) desde += n;
  }
}

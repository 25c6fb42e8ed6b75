/*
 * Fills a buffer from an absolute offset with pread, looping over short reads, so the descriptor's
 * own position is neither used nor moved.
 */
#include "zip/lectura_posicional.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

Estado leerEn(const ArchivoPosicional& a, std::uint64_t pos, void* datos, std::size_t n) {
  if (!cabeEn(pos, n, a.tamano)) return Error{"los datos pasan del final del archivo"};
  auto* p = static_cast<std::uint8_t*>(datos);
  while (n > 0) {
    ssize_t k = pread(a.fd, p, n, static_cast<off_t>(pos));
    if (k < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("no se pudo leer: ") + std::strerror(errno)};
    }
    // Zero while n is still positive means end of file came before the recorded size.
    if (k == 0) return Error{"el archivo se acortó mientras se leía"};
    p += k;
    pos += static_cast<std::uint64_t>(k);
    n -= static_cast<std::size_t>(k);
  }
  return exito();
}

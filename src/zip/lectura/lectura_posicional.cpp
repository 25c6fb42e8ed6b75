/*
 * Makes a positional read all or nothing: the range is checked against the known size first, then
 * failed and short reads each become an error with its own message.
 */
#include "zip/lectura/lectura_posicional.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "util/descriptor_archivo.h"

Estado leerEn(const ArchivoPosicional& a, std::uint64_t pos, void* datos, std::size_t n) {
  if (!cabeEn(pos, n, a.tamano)) return Error{"los datos pasan del final del archivo"};
  ssize_t k = leerHastaLlenar(a.fd, datos, n, static_cast<std::int64_t>(pos));
  if (k < 0) return Error{std::string("no se pudo leer: ") + std::strerror(errno)};
  if (static_cast<std::size_t>(k) < n) return Error{"el archivo se acortó mientras se leía"};
  return exito();
}

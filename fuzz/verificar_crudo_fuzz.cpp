// Arnés de libFuzzer: cualquier archivo, tal cual, pasa por la revisión completa (directorio
// central, encabezados locales, descifrado, lista) con uno y dos hilos.
#include <cstddef>
#include <cstdint>

#include "comun_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  const int fd = archivoEnMemoria();
  reemplazarArchivo(fd, datos, n);
  revisarEnDosFormas(fd);
  return 0;
}

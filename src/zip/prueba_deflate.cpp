/*
 * Measures how many bytes a Deflate stream would hold if it ended now, working on a copy so the
 * live compressor can go on, and compares sizes against a percentage threshold.
 */
#include "zip/prueba_deflate.h"

#include <zlib.h>

#include <memory>

bool convieneAlmacenar(std::uint64_t original, std::uint64_t comprimido) {
  return original > 0 && comprimido * 100 >= original * kUmbralAlmacenarPorCiento;
}

Resultado<std::uint64_t> tamanoAlTerminar(CompresorDeflate& c) {
  z_stream copia{};
  if (deflateCopy(&copia, &c.z()) != Z_OK) return Error{"zip: no se pudo copiar Deflate"};
  std::unique_ptr<z_stream, decltype(&deflateEnd)> guardia(&copia, deflateEnd);
  copia.next_in = nullptr;
  copia.avail_in = 0;
  std::uint8_t buf[16384];
  for (;;) {
    // Each round overwrites buf, because only the count in total_out is needed.
    copia.next_out = buf;
    copia.avail_out = sizeof buf;
    int r = deflate(&copia, Z_FINISH);
    if (r == Z_STREAM_END) break;
    if (r != Z_OK && r != Z_BUF_ERROR) return Error{"zip: error de Deflate"};
  }
  return static_cast<std::uint64_t>(copia.total_out);
}

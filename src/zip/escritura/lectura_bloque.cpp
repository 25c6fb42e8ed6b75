/*
 * Reads a block in two steps, so leidos grows to largo only when the first step fills primero
 * bytes.
 */
#include "zip/escritura/lectura_bloque.h"

#include "util/descriptor_archivo.h"

ssize_t leerBloque(int fd, std::vector<std::uint8_t>& leidos, std::size_t primero,
                   std::size_t largo) {
  if (leidos.size() < primero) leidos.resize(primero);
  ssize_t n = leerPorRebote(fd, leidos.data(), primero);
  // Also returns here on -1 or a short read.
  if (n < static_cast<ssize_t>(primero) || primero >= largo) return n;
  if (leidos.size() < largo) leidos.resize(largo);
  ssize_t resto = leerPorRebote(fd, leidos.data() + primero, largo - primero);
  return resto < 0 ? -1 : n + resto;
}

// Lo que comparten los arneses de libFuzzer del lector del archivo: un archivo en memoria y la
// revisión que compara uno y dos hilos.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zip/lectura/verificacion_zip.h"

inline const std::string kClaveFuzz = "clave de fuzz";

// Un archivo en memoria (memfd), el mismo en cada entrada del arnés.
inline int archivoEnMemoria() {
  static const int fd = memfd_create("arnes.zip", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

// Reemplaza el contenido del archivo en memoria por n bytes de datos.
inline void reemplazarArchivo(int fd, const std::uint8_t* datos, std::size_t n) {
  if (ftruncate(fd, 0) != 0 || (n > 0 && pwrite(fd, datos, n, 0) != static_cast<ssize_t>(n)) ||
      lseek(fd, 0, SEEK_END) < 0)
    std::abort();
}

// Revisa el archivo con uno y con dos hilos: los dos informes son iguales y coherentes (los
// errores guardados no pasan del tope ni de la cuenta; las correctas, de las entradas).
inline InformeVerificacion revisarEnDosFormas(int fd) {
  InformeVerificacion uno = verificarDescriptor(fd, "arnes.zip", kClaveFuzz, 1);
  InformeVerificacion dos = verificarDescriptor(fd, "arnes.zip", kClaveFuzz, 2);
  if (uno.entradas != dos.entradas || uno.correctas != dos.correctas ||
      uno.totalErrores != dos.totalErrores || uno.errores.size() != dos.errores.size())
    __builtin_trap();
  for (std::size_t i = 0; i < uno.errores.size(); i++)
    if (uno.errores[i].entrada != dos.errores[i].entrada ||
        uno.errores[i].motivo != dos.errores[i].motivo)
      __builtin_trap();
  if (uno.errores.size() > kErroresGuardados || uno.errores.size() > uno.totalErrores ||
      (uno.totalErrores > 0 && uno.errores.empty()) || uno.correctas > uno.entradas)
    __builtin_trap();
  for (const ErrorEntrada& e : uno.errores)
    if (e.motivo.empty()) __builtin_trap();
  return uno;
}

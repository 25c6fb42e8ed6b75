// Descriptor de archivo POSIX que se cierra al salir del ámbito, y la escritura y la lectura
// completas en un descriptor.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "util/resultado.h"

class DescriptorArchivo {
 public:
  explicit DescriptorArchivo(int fd = -1) : fd_(fd) {}
  ~DescriptorArchivo() {
    if (fd_ >= 0) ::close(fd_);
  }
  DescriptorArchivo(DescriptorArchivo&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  DescriptorArchivo& operator=(DescriptorArchivo&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  DescriptorArchivo(const DescriptorArchivo&) = delete;
  DescriptorArchivo& operator=(const DescriptorArchivo&) = delete;

  int get() const { return fd_; }
  bool abierto() const { return fd_ >= 0; }
  // Deja de ser su dueño sin cerrarlo y lo devuelve (-1 si no había).
  int soltar() { return std::exchange(fd_, -1); }
  // Cierra ya; devuelve 0 o el errno de close(2).
  int cerrar() {
    if (fd_ < 0) return 0;
    int r = ::close(std::exchange(fd_, -1));
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Texto de un error del sistema: "<op> <ruta>: <mensaje de err>", con la ruta completa al final
// si ruta es relativa (conRutaCompleta).
std::string errorSistema(const char* op, const std::string& ruta, int err);

// Escribe todos los datos en fd (reintenta tras EINTR) por la tabla de util/llamadas_archivo.h;
// error "write <ruta>: ...".
Estado escribirTodoEnFd(int fd, std::string_view datos, const std::string& ruta);

// Posición de lectura que dice "desde donde está el descriptor" (read en lugar de pread).
inline constexpr std::int64_t kPosicionActual = -1;

// Bytes que pide cada read o pread de leerHastaLlenar: desde la caché de páginas, el núcleo copia
// de a 64 KiB unas tres veces más rápido que de a 128 KiB o más (medido: 8 GB/s contra 2.3).
inline constexpr std::size_t kLecturaPorLlamada = 64 * 1024;

// Lee en datos hasta n bytes de fd desde desde (o desde su posición, que avanza), reintentando
// tras EINTR, hasta llenarlos o llegar al final, de a kLecturaPorLlamada bytes por llamada;
// devuelve cuántos leyó, o -1 con errno si una lectura falla. No reserva memoria.
ssize_t leerHastaLlenar(int fd, void* datos, std::size_t n, std::int64_t desde = kPosicionActual);

// Como leerHastaLlenar desde la posición de fd, pero cada llamada lee en un rebote de
// kLecturaPorLlamada bytes propio del hilo, que sigue en la caché del procesador, y de ahí se
// copia a datos. Para un destino que no está en esa caché (búferes que rotan entre hilos), el
// núcleo copia unas tres veces más lento (medido: 2.4 GB/s contra 7.9 con el rebote).
ssize_t leerPorRebote(int fd, void* datos, std::size_t n);

// Agrega a datos todo lo que fd tiene desde desde (o desde su posición) hasta el final; error
// "read <ruta>: ...".
Estado leerCompleto(int fd, std::string& datos, const std::string& ruta,
                    std::int64_t desde = kPosicionActual);

// Descriptor de archivo POSIX que se cierra al salir del ámbito.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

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

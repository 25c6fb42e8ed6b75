/*
 * Gathers appended bytes in a buffer and writes them to the descriptor in larger blocks. The first
 * write error stays in estado_ and stops later writes.
 */
#include "util/anexador_archivo.h"

#include "util/descriptor_archivo.h"

AnexadorArchivo::AnexadorArchivo(int fd, std::string ruta, std::size_t capacidad)
    : fd_(fd), ruta_(std::move(ruta)), capacidad_(capacidad) {
  bufer_.reserve(capacidad);
}

Estado AnexadorArchivo::escribirDirecto(const char* p, std::size_t n) {
  Estado e = escribirTodoEnFd(fd_, std::string_view(p, n), ruta_);
  if (!e) {
    estado_ = e;
    return e;
  }
  escritos_ += n;
  return exito();
}

Estado AnexadorArchivo::escribirSinLugar(const char* p, std::size_t n) {
  if (!estado_) return estado_;
  // With capacity 8, 5 bytes waiting and 10 arriving, 3 fill the buffer, it is flushed, and the
  // remaining 7 wait in it.
  while (n > capacidad_ - bufer_.size()) {
    // Búfer vacío: el trozo va directo al archivo.
    if (bufer_.empty()) return escribirDirecto(p, n);
    std::size_t k = capacidad_ - bufer_.size();
    bufer_.append(p, k);
    p += k;
    n -= k;
    if (!vaciar()) return estado_;
  }
  bufer_.append(p, n);
  return exito();
}

Estado AnexadorArchivo::vaciar() {
  if (!estado_) return estado_;
  if (fd_ < 0 || bufer_.empty()) return exito();
  Estado e = escribirDirecto(bufer_.data(), bufer_.size());
  bufer_.clear();
  return e;
}

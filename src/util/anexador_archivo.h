// Datos que se agregan al final de un archivo abierto a través de un búfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/resultado.h"

class AnexadorArchivo {
 public:
  // Sin archivo: todo lo agregado queda en el búfer.
  AnexadorArchivo() = default;
  // Agrega a fd (no lo cierra; -1: todo queda en el búfer) con un búfer de capacidad bytes; ruta
  // solo sirve para los mensajes de error.
  AnexadorArchivo(int fd, std::string ruta, std::size_t capacidad);

  // Agrega n bytes. El búfer se escribe cada vez que se llena; con el búfer vacío, un trozo que
  // no cabe va directo al archivo. Tras un error devuelve ese primer error y no escribe nada más.
  Estado escribir(const void* datos, std::size_t n) {
    if (n <= capacidad_ - bufer_.size() || fd_ < 0) {
      if (!estado_) return estado_;
      bufer_.append(static_cast<const char*>(datos), n);
      return exito();
    }
    return escribirSinLugar(static_cast<const char*>(datos), n);
  }
  Estado escribir(std::string_view datos) { return escribir(datos.data(), datos.size()); }
  // Igual, para armar texto en su lugar; el error queda en estado().
  AnexadorArchivo& operator+=(std::string_view datos) {
    (void)escribir(datos);
    return *this;
  }
  void push_back(char c) { (void)escribir(&c, 1); }

  // Escribe en el archivo lo que espera en el búfer (sin archivo no hace nada).
  Estado vaciar();

  // Posición en el archivo del próximo byte agregado.
  std::uint64_t posicion() const { return escritos_ + bufer_.size(); }
  // El primer error de escritura ("write <ruta>: ..."), o éxito.
  const Estado& estado() const { return estado_; }
  // Lo agregado que todavía no se escribió (sin archivo: todo).
  std::string_view pendiente() const { return bufer_; }

 private:
  Estado escribirSinLugar(const char* p, std::size_t n);
  Estado escribirDirecto(const char* p, std::size_t n);

  int fd_ = -1;
  std::string ruta_;
  std::size_t capacidad_ = 0;
  std::string bufer_;
  std::uint64_t escritos_ = 0;  // bytes ya escritos en el archivo
  Estado estado_ = exito();
};

// Compresor Deflate crudo (sin envoltura zlib) de nivel 5, liberado al salir del ámbito.
#pragma once

#include <zlib.h>

constexpr int kNivelDeflate = 5;

class DeflateCrudo {
 public:
  DeflateCrudo() {
    iniciado_ = deflateInit2(&z_, kNivelDeflate, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~DeflateCrudo() {
    if (iniciado_) deflateEnd(&z_);
  }
  DeflateCrudo(const DeflateCrudo&) = delete;
  DeflateCrudo& operator=(const DeflateCrudo&) = delete;

  // Vuelve al comienzo de un flujo nuevo; falso si falla.
  bool reiniciar() { return iniciado_ && deflateReset(&z_) == Z_OK; }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool iniciado_ = false;  // deflateInit2 tuvo éxito: hay estado que liberar con deflateEnd
};

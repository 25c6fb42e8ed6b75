// Flujo de descompresión Deflate de zlib, liberado al salir del ámbito.
#pragma once

#include <zlib.h>

class DescompresorDeflate {
 public:
  // bitsVentana 15: con envoltura zlib, -15: Deflate crudo.
  explicit DescompresorDeflate(int bitsVentana) { listo_ = inflateInit2(&z_, bitsVentana) == Z_OK; }
  ~DescompresorDeflate() {
    if (listo_) inflateEnd(&z_);
  }
  DescompresorDeflate(const DescompresorDeflate&) = delete;
  DescompresorDeflate& operator=(const DescompresorDeflate&) = delete;

  // Falso si zlib no pudo preparar el flujo.
  bool listo() const { return listo_; }
  // Vuelve al comienzo de un flujo nuevo; falso si falla.
  bool reiniciar() { return listo_ && inflateReset(&z_) == Z_OK; }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool listo_ = false;  // inflateInit2 tuvo éxito: hay estado que liberar con inflateEnd
};

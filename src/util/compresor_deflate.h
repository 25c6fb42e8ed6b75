// Flujo de compresión Deflate de zlib, liberado al salir del ámbito.
#pragma once

#include <zlib.h>

#include <map>
#include <memory>
#include <utility>

class CompresorDeflate {
 public:
  // nivel de 0 a 9; bitsVentana 15: con envoltura zlib, -15: Deflate crudo.
  CompresorDeflate(int nivel, int bitsVentana) {
    listo_ = deflateInit2(&z_, nivel, Z_DEFLATED, bitsVentana, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~CompresorDeflate() {
    if (listo_) deflateEnd(&z_);
  }
  CompresorDeflate(const CompresorDeflate&) = delete;
  CompresorDeflate& operator=(const CompresorDeflate&) = delete;

  // Falso si zlib no pudo preparar el flujo.
  bool listo() const { return listo_; }
  // Vuelve al comienzo de un flujo nuevo; falso si falla.
  bool reiniciar() { return listo_ && deflateReset(&z_) == Z_OK; }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool listo_ = false;  // deflateInit2 tuvo éxito: hay estado que liberar con deflateEnd
};

// El compresor de este hilo para nivel y ventana, creado la primera vez. Quien lo usa lo reinicia
// antes de cada flujo; reusarlo evita reservar, llenar de ceros y soltar su estado (unos 256 KB)
// en cada flujo.
inline std::shared_ptr<CompresorDeflate> compresorDelHilo(int nivel, int bitsVentana) {
  thread_local std::map<std::pair<int, int>, std::shared_ptr<CompresorDeflate>> compresores;
  std::shared_ptr<CompresorDeflate>& c = compresores[{nivel, bitsVentana}];
  if (!c || !c->listo()) c = std::make_shared<CompresorDeflate>(nivel, bitsVentana);
  return c;
}

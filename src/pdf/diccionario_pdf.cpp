/*
 * Appends array elements and dictionary entries straight to the shared destination text, so they
 * stand in call order. Each public method writes its separator or key first and then the value;
 * the templates in the header write the brackets around them.
 */
#include "pdf/diccionario_pdf.h"

#include "pdf/serializacion.h"

// The first element gets no blank: 0, then 612 gives "0 612".
void ArregloPDF::separar() {
  if (!vacio_) s_.push_back(' ');
  vacio_ = false;
}

ArregloPDF& ArregloPDF::nombre(std::string_view n) {
  separar();
  s_.push_back('/');
  s_ += n;
  return *this;
}

ArregloPDF& ArregloPDF::entero(long long v) {
  separar();
  agregarEntero(s_, v);
  return *this;
}

ArregloPDF& ArregloPDF::numero(double v) {
  separar();
  agregarNumero(s_, v);
  return *this;
}

ArregloPDF& ArregloPDF::referencia(ObjetoPDF objeto) {
  separar();
  agregarEntero(s_, objeto.numero);
  s_ += " 0 R";
  return *this;
}

ArregloPDF& ArregloPDF::crudo(std::string_view texto) {
  separar();
  s_ += texto;
  return *this;
}

// With conBlanco the first key gets a blank too, giving "<< /F1 " instead of "<</F1 ".
void DiccionarioPDF::clave(std::string_view c) {
  if (!vacio_ || bordes_ == BordesPDF::conBlanco) s_.push_back(' ');
  vacio_ = false;
  s_.push_back('/');
  s_ += c;
  s_.push_back(' ');
}

DiccionarioPDF& DiccionarioPDF::nombre(std::string_view c, std::string_view n) {
  clave(c);
  s_.push_back('/');
  s_ += n;
  return *this;
}

DiccionarioPDF& DiccionarioPDF::entero(std::string_view c, long long v) {
  clave(c);
  agregarEntero(s_, v);
  return *this;
}

DiccionarioPDF& DiccionarioPDF::numero(std::string_view c, double v) {
  clave(c);
  agregarNumero(s_, v);
  return *this;
}

DiccionarioPDF& DiccionarioPDF::referencia(std::string_view c, ObjetoPDF objeto) {
  clave(c);
  agregarEntero(s_, objeto.numero);
  s_ += " 0 R";
  return *this;
}

DiccionarioPDF& DiccionarioPDF::crudo(std::string_view c, std::string_view texto) {
  clave(c);
  s_ += texto;
  return *this;
}

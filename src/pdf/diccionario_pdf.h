// Diccionarios y arreglos PDF escritos directo al final de un texto, con sus entradas en el orden
// en que se agregan y el espaciado de siempre: "<</Type /Page /Parent 3 0 R>>", "[0 0 612 792]".
#pragma once

#include <string>
#include <string_view>

#include "pdf/serializacion.h"
#include "util/anexador_archivo.h"

// Blancos junto a "<<" y ">>" de un diccionario.
enum class BordesPDF {
  juntos,    // "<</F1 5 0 R>>"
  conBlanco  // "<< /F1 5 0 R >>"
};

class DiccionarioPDF;

// Los valores de un arreglo, separados por un blanco. Lo da escribirArreglo o un arreglo anidado.
class ArregloPDF {
 public:
  explicit ArregloPDF(AnexadorArchivo& destino) : s_(destino) {}

  // "/n".
  ArregloPDF& nombre(std::string_view n);
  ArregloPDF& entero(long long v);
  // Con hasta dos decimales, sin ceros sobrantes.
  ArregloPDF& numero(double v);
  // "n 0 R".
  ArregloPDF& referencia(ObjetoPDF objeto);
  // El texto tal cual.
  ArregloPDF& crudo(std::string_view texto);
  // Un arreglo anidado, que llena llenar(ArregloPDF&).
  template <class FnArreglo>
  ArregloPDF& arreglo(FnArreglo&& llenar);

 private:
  void separar();

  AnexadorArchivo& s_;
  bool vacio_ = true;
};

// Las entradas de un diccionario, cada una "/clave valor". Lo da escribirDiccionario o un
// diccionario anidado.
class DiccionarioPDF {
 public:
  DiccionarioPDF(AnexadorArchivo& destino, BordesPDF bordes) : s_(destino), bordes_(bordes) {}

  // "/clave /n".
  DiccionarioPDF& nombre(std::string_view clave, std::string_view n);
  DiccionarioPDF& entero(std::string_view clave, long long v);
  // Con hasta dos decimales, sin ceros sobrantes.
  DiccionarioPDF& numero(std::string_view clave, double v);
  // "/clave n 0 R".
  DiccionarioPDF& referencia(std::string_view clave, ObjetoPDF objeto);
  // El valor tal cual.
  DiccionarioPDF& crudo(std::string_view clave, std::string_view texto);
  // Un arreglo, que llena llenar(ArregloPDF&).
  template <class FnArreglo>
  DiccionarioPDF& arreglo(std::string_view clave, FnArreglo&& llenar);
  // Un diccionario anidado, que llena llenar(DiccionarioPDF&).
  template <class FnDiccionario>
  DiccionarioPDF& diccionario(std::string_view clave, FnDiccionario&& llenar,
                              BordesPDF bordes = BordesPDF::juntos);

 private:
  // Escribe el separador y "/clave ".
  void clave(std::string_view c);

  AnexadorArchivo& s_;
  BordesPDF bordes_;
  bool vacio_ = true;
};

// Agrega a s el arreglo que llena llenar(ArregloPDF&): "[...]".
template <class FnArreglo>
void escribirArreglo(AnexadorArchivo& s, FnArreglo&& llenar) {
  s.push_back('[');
  ArregloPDF a(s);
  llenar(a);
  s.push_back(']');
}

// Agrega a s el diccionario que llena llenar(DiccionarioPDF&): "<<...>>".
template <class FnDiccionario>
void escribirDiccionario(AnexadorArchivo& s, FnDiccionario&& llenar,
                         BordesPDF bordes = BordesPDF::juntos) {
  s += "<<";
  DiccionarioPDF d(s, bordes);
  llenar(d);
  s += bordes == BordesPDF::conBlanco ? " >>" : ">>";
}

// Escribe en w el objeto n (reservado antes) con el diccionario que llena llenar(DiccionarioPDF&).
template <class FnDiccionario>
void escribirObjetoDiccionario(EscritorObjetos& w, ObjetoPDF n, FnDiccionario&& llenar) {
  w.abrir(n);
  escribirDiccionario(w.salida, llenar);
  w.salida.push_back('\n');
  w.cerrar();
}

template <class FnArreglo>
ArregloPDF& ArregloPDF::arreglo(FnArreglo&& llenar) {
  separar();
  escribirArreglo(s_, llenar);
  return *this;
}

template <class FnArreglo>
DiccionarioPDF& DiccionarioPDF::arreglo(std::string_view c, FnArreglo&& llenar) {
  clave(c);
  escribirArreglo(s_, llenar);
  return *this;
}

template <class FnDiccionario>
DiccionarioPDF& DiccionarioPDF::diccionario(std::string_view c, FnDiccionario&& llenar,
                                            BordesPDF bordes) {
  clave(c);
  escribirDiccionario(s_, llenar, bordes);
  return *this;
}

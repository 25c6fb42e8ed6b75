// Escritura de objetos PDF: números, cadenas, flujos comprimidos y tabla xref.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/anexador_archivo.h"
#include "util/resultado.h"

// Agrega un entero en decimal a s (un std::string o un AnexadorArchivo).
template <class Texto>
void agregarEntero(Texto& s, long long v) {
  char buf[24];
  char* fin = buf + sizeof(buf);
  char* p = fin;
  bool negativo = v < 0;
  unsigned long long u = negativo ? 0ULL - static_cast<unsigned long long>(v) : v;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (negativo) *--p = '-';
  s += std::string_view(p, static_cast<std::size_t>(fin - p));
}

// Agrega v con hasta dos decimales, sin ceros sobrantes ("12.5", "3", "-0.25").
template <class Texto>
void agregarNumero(Texto& s, double v) {
  long long c = std::llround(v * 100.0);
  if (c < 0) {
    s.push_back('-');
    c = -c;
  }
  agregarEntero(s, c / 100);
  int dec = static_cast<int>(c % 100);
  if (dec == 0) return;
  s.push_back('.');
  s.push_back(static_cast<char>('0' + dec / 10));
  if (dec % 10) s.push_back(static_cast<char>('0' + dec % 10));
}

// Comprime datos con Flate (zlib) al nivel dado.
Resultado<std::string> comprimirFlate(std::string_view datos, int nivel);

// Búfer de escritura del archivo PDF.
inline constexpr std::size_t kBuferPdf = 64 * 1024;

// Un objeto del archivo por su número (desde 1); donde se nombra se escribe "n 0 R".
struct ObjetoPDF {
  int numero = 0;
};

// Arma el archivo objeto por objeto; los números de objeto empiezan en 1.
struct EscritorObjetos {
  AnexadorArchivo salida;  // el archivo; sin descriptor, todo queda en su búfer
  // Índice = número de objeto - 1; en trozos: crece sin copiarse (un documento largo tiene
  // cientos de miles de objetos).
  std::deque<std::uint64_t> desplazamientos;

  // Posición en el archivo del próximo byte.
  std::uint64_t posicion() const { return salida.posicion(); }
  // El primer error de escritura: "write <ruta>: ...".
  const Estado& estado() const { return salida.estado(); }

  // Reserva el número del siguiente objeto sin escribirlo.
  ObjetoPDF reservar();
  // Empieza el objeto n (reservado antes): escribe "n 0 obj".
  void abrir(ObjetoPDF n);
  // Escribe "endobj".
  void cerrar();
  // Escribe un objeto de flujo completo con su diccionario extra (sin << >>) y datos
  // comprimidos con Flate.
  Estado flujo(ObjetoPDF n, std::string_view dicExtra, std::string_view datos, int nivel);
  // Igual, con los datos ya en un flujo zlib.
  void flujoComprimido(ObjetoPDF n, std::string_view dicExtra, std::string_view zlib);
  // Escribe xref, trailer y startxref con la raíz e info dadas (sin info: ninguna) y vacía.
  Estado terminar(ObjetoPDF raiz, std::optional<ObjetoPDF> info);
};

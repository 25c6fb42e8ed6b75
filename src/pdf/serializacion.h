// Escritura de objetos PDF: números, cadenas, flujos comprimidos y tabla xref.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/resultado.h"

// Agrega v con hasta dos decimales, sin ceros sobrantes ("12.5", "3", "-0.25").
void agregarNumero(std::string& s, double v);

// Agrega un entero en decimal.
void agregarEntero(std::string& s, long long v);

// Comprime datos con Flate (zlib) al nivel dado.
Resultado<std::string> comprimirFlate(std::string_view datos, int nivel);

// Arma el archivo objeto por objeto; los números de objeto empiezan en 1.
struct EscritorObjetos {
  std::string salida;
  std::vector<std::size_t> desplazamientos;  // índice = número de objeto - 1

  // Reserva el número del siguiente objeto sin escribirlo.
  int reservar();
  // Empieza el objeto n (reservado antes): escribe "n 0 obj".
  void abrir(int n);
  // Escribe "endobj".
  void cerrar();
  // Escribe un objeto de flujo completo con su diccionario extra (sin << >>) y datos
  // comprimidos con Flate.
  Estado flujo(int n, std::string_view dicExtra, std::string_view datos, int nivel);
  // Igual, con los datos ya en un flujo zlib.
  void flujoComprimido(int n, std::string_view dicExtra, std::string_view zlib);
  // Escribe xref, trailer y startxref con la raíz e info dadas (info 0: ninguna).
  void terminar(int raiz, int info);
};

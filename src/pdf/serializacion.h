// Escritura de objetos PDF: números, cadenas, flujos comprimidos y tabla xref.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

// Arma el archivo objeto por objeto; los números de objeto empiezan en 1. Con un descriptor,
// lo acumulado en salida se escribe en él al vaciar.
struct EscritorObjetos {
  std::string salida;  // lo aún no escrito en fd
  // Índice = número de objeto - 1; en trozos: crece sin copiarse (un documento largo tiene
  // cientos de miles de objetos).
  std::deque<std::uint64_t> desplazamientos;
  int fd = -1;                 // -1: todo queda en salida
  std::string ruta;            // del archivo, para los errores
  std::uint64_t escritos = 0;  // bytes ya escritos en fd

  // Posición en el archivo del próximo byte.
  std::uint64_t posicion() const { return escritos + salida.size(); }
  // Escribe salida en fd y la vacía; error "write <ruta>: ...".
  Estado vaciar();
  // Vacía solo cuando salida pasa de 64 KB.
  Estado vaciarSiLleno();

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
  // Escribe xref, trailer y startxref con la raíz e info dadas (info 0: ninguna) y vacía.
  Estado terminar(int raiz, int info);
};

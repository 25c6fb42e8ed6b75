// Corte de un texto en líneas que caben en un ancho, con los anchos de los caracteres de una
// fuente.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/texto_unicode.h"

// Dónde puede cortarse una línea, además de en '\n'.
enum class CorteEn {
  espacio,  // solo en ' '
  blanco,   // en cualquier blanco de Unicode
};

// Corta cods (caracteres del plano básico) en líneas de a lo más anchoMax milésimas, con anchos
// en milésimas por carácter: tras el último blanco que cabe, que no queda en ninguna línea, o sin
// blanco antes del carácter que no cabe (con al menos un carácter por línea); '\n' termina la
// línea y tampoco queda en ella. Llama a linea(inicio, fin) por cada línea así terminada mientras
// devuelva verdadero. Devuelve el inicio de la última línea, que llega al final de cods y puede
// ser vacía, o npos si linea detuvo el corte.
template <class FnLinea>
std::size_t cortarLineas(std::u32string_view cods, const std::uint16_t* anchos, long anchoMax,
                         CorteEn corte, FnLinea&& linea) {
  std::size_t i = 0, inicio = 0, blanco = std::u32string_view::npos;
  long ancho = 0;
  while (i < cods.size()) {
    const char32_t c = cods[i];
    std::size_t fin;
    if (c == '\n') {
      fin = i++;
    } else {
      if (corte == CorteEn::espacio ? c == ' ' : esBlancoUnicode(c)) blanco = i;
      ancho += anchos[c];
      if (ancho <= anchoMax) {
        ++i;
        continue;
      }
      if (blanco == std::u32string_view::npos) {
        if (i == inicio) ++i;
        fin = i;
      } else {
        fin = blanco;
        i = blanco + 1;
      }
    }
    if (!linea(inicio, fin)) return std::u32string_view::npos;
    inicio = i;
    blanco = std::u32string_view::npos;
    ancho = 0;
  }
  return inicio;
}

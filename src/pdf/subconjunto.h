// Incrustación de una fuente TrueType como Type0/CIDFontType2 con solo los glifos usados.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/fuentes.h"
#include "pdf/serializacion.h"
#include "util/resultado.h"

// Glifos que un documento usó de una fuente y el carácter que dio cada uno.
struct UsoFuente {
  std::vector<bool> usado;              // por glifo
  std::vector<char32_t> unicodePorGid;  // primer carácter que dio el glifo (0: ninguno)
};

// Escribe la fuente Type0 (Identity-H), su CIDFont con arreglo W, el descriptor, el
// subconjunto (hb-subset, conservando los números de glifo) y el mapa ToUnicode.
// Devuelve el número de objeto de la fuente Type0.
Resultado<ObjetoPDF> escribirFuenteSubconjunto(EscritorObjetos& w, const FuenteTTF& f,
                                               const UsoFuente& uso, int nivelFlate);

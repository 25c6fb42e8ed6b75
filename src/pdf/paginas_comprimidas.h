// Páginas terminadas guardadas en Deflate: un documento largo no retiene su contenido sin
// comprimir.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "util/compresor_deflate.h"
#include "util/resultado.h"

// Nivel de Flate del contenido: rápido; el nivel 6 ahorra ~10 % de bytes a mitad de velocidad.
inline constexpr int kNivelFlatePaginas = 1;

// Marca del total de páginas en el contenido: el byte 0x01 seguido de la letra de la fuente.
inline constexpr char kMarcaTotal = '\x01';

// Una página terminada. Lo anterior a la primera marca del total va en Deflate crudo (cerrado si
// no hay marca; con vaciado sincrónico si la hay, para seguir con el resto al guardar).
struct PaginaComprimida {
  std::string deflate;
  unsigned long adler = 1;  // adler32 de los bytes comprimidos
  std::string resto;        // desde la primera marca, sin comprimir; vacío sin marca
};

// Comprime el contenido de una página con compresor (Deflate crudo, bitsVentana -15), que se
// reinicia antes de usarlo: un solo compresor sirve a todas las páginas.
Resultado<PaginaComprimida> comprimirPagina(std::string_view contenido,
                                            CompresorDeflate& compresor);

// El flujo zlib completo de la página, con reemplazar aplicado al resto; nivel es el del
// compresor.
Resultado<std::string> flujoPagina(
    const PaginaComprimida& p, int nivel, CompresorDeflate& compresor,
    const std::function<std::string(const std::string&)>& reemplazar);

// El contenido sin comprimir de la página (marcas incluidas), para revisarlo.
Resultado<std::string> contenidoPagina(const PaginaComprimida& p);

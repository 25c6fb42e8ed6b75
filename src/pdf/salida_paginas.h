// Páginas de un documento camino de su archivo: cada página terminada se comprime en el fondo y
// se escribe en un temporal; lo que espera al final (los pies con el total de páginas, las
// fuentes, el árbol de páginas y la tabla xref) se escribe al terminar y es pequeño.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/compresion_fondo.h"
#include "pdf/pies_pendientes.h"
#include "pdf/serializacion.h"
#include "util/archivo_temporal.h"
#include "util/resultado.h"

// Una fuente escrita en el archivo: las páginas la nombran /F<numero>.
struct FuenteEscrita {
  int numero = 0;
  ObjetoPDF objeto;
};

// Lo que el documento da al terminar: tamaño de página en puntos, sus fuentes y el reemplazo del
// total de páginas en un pie.
struct CierreDocumento {
  double anchoPt = 0, altoPt = 0;
  // Escribe las fuentes usadas y las devuelve en el orden de su diccionario.
  std::function<Resultado<std::vector<FuenteEscrita>>(EscritorObjetos&)> escribirFuentes;
  // El pie con cada marca del total reemplazada por los glifos de total.
  std::function<std::string(std::string_view pie, int total)> reemplazarTotal;
};

class SalidaPaginas {
 public:
  // destino: el archivo final, en cuya carpeta (o en carpetaTemporal, del mismo sistema de
  // archivos) se crea el temporal con la primera página, con permisos modo antes de la umask;
  // vacío: un temporal anónimo.
  SalidaPaginas(std::string destino, unsigned modo, std::string carpetaTemporal = "");
  SalidaPaginas(const SalidaPaginas&) = delete;
  SalidaPaginas& operator=(const SalidaPaginas&) = delete;

  // Toma el contenido de una página terminada. Lo anterior a inicioPie se comprime y se escribe en
  // cuanto se pueda; desde inicioPie (npos: nada) queda en memoria hasta terminar, como un flujo
  // aparte al final de su /Contents. Devuelve un búfer vacío para la página siguiente.
  std::string agregar(std::string contenido, std::size_t inicioPie);

  // Escribe lo que falta (páginas en el fondo, pies, fuentes, árbol, xref).
  Estado terminar(const CierreDocumento& cierre);

  // Tras terminar: cierra y renombra el temporal sobre ruta (si hay que copiarlo, la copia lleva
  // permisos modo).
  Estado confirmar(const std::string& ruta, unsigned modo);
  // Tras terminar: el archivo completo.
  Resultado<std::string> leer() const;
  // Tras terminar: el temporal completo, para confirmarlo después; la salida queda sin él.
  Resultado<ArchivoTemporal> soltar();

  // El primer error de escritura o compresión.
  const std::optional<std::string>& error() const { return error_; }
  // Páginas recibidas y páginas ya escritas en el temporal.
  int paginas() const { return static_cast<int>(pies_.paginas()); }
  int paginasEscritas() const { return static_cast<int>(objPagina_.size()); }

 private:
  bool abrir();
  void escribirListas(bool todas);
  void escribirPagina(std::string&& zlib);
  void fallar(const std::string& mensaje);

  std::string destino_;
  unsigned modo_;
  std::string carpetaTemporal_;
  std::optional<ArchivoTemporal> archivo_;
  EscritorObjetos w_;
  ObjetoPDF catalogo_, arbol_, recursos_, info_;
  PaginasEnFondo fondo_;
  PiesPendientes pies_;              // los de todas las páginas recibidas
  std::deque<ObjetoPDF> objPagina_;  // por página escrita; su pie, si lo tiene, dos después
  std::optional<std::string> error_;
};

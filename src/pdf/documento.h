// Documento PDF en construcción: estado de dibujo, páginas, celdas de texto y saltos de página.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/compresion_fondo.h"
#include "pdf/fuentes.h"
#include "pdf/paginas_comprimidas.h"
#include "pdf/subconjunto.h"
#include "util/resultado.h"

// Una fuente registrada en el documento bajo una familia y un estilo.
struct FuenteRegistrada {
  std::string familia;  // en minúsculas
  std::string estilo;   // "", "B", "I" o "BI"
  std::shared_ptr<const FuenteTTF> ttf;
  UsoFuente uso;  // glifos usados en este documento
};

struct ColorRGB {
  int r = 0, g = 0, b = 0;
  bool operator==(const ColorRGB&) const = default;
};

struct Documento;
using GanchoPagina = std::function<void(Documento&)>;

// Todo el estado de un documento. Las posiciones están en la unidad del documento,
// medidas desde la esquina superior izquierda de la página.
struct Documento {
  double k = 1;                      // puntos por unidad
  double anchoPag = 0, altoPag = 0;  // en la unidad
  double margenIzq = 0, margenSup = 0, margenDer = 0, margenInf = 0;
  double margenCelda = 0;  // margen interior del texto de una celda
  double x = 0, y = 0;
  double yContenido = 0;  // y donde el encabezado dejó la página actual: inicio del contenido
  bool saltoAuto = false;
  double limiteSalto = 0;  // altoPag - margenInf
  std::string dirFuentes;

  std::vector<FuenteRegistrada> fuentes;
  int fuente = -1;        // índice en fuentes; -1: ninguna
  double tamPt = 0;       // tamaño de la fuente en puntos
  double tam = 0;         // en la unidad
  double anchoLinea = 0;  // en la unidad
  ColorRGB colorDibujo;

  // Las páginas terminadas, comprimidas (en el fondo: leerlas tras esperarPaginas).
  std::deque<PaginaComprimida> paginas;
  // Las que aún se comprimen; se destruye antes que paginas y espera a que terminen.
  std::unique_ptr<PaginasEnFondo> enFondo = std::make_unique<PaginasEnFondo>();
  std::string contenido;  // contenido de la página actual
  // Deflate crudo para el resto de las páginas al guardar, uno para todo el documento.
  std::shared_ptr<CompresorDeflate> compresor;
  int pagina = 0;  // número de la página actual (0: ninguna)
  // Estado ya escrito en el contenido de la página actual.
  int fuentePagina = -1;
  double tamPtPagina = -1;
  double anchoLineaPagina = -1;
  ColorRGB colorDibujoPagina;

  GanchoPagina encabezado, pie;
  bool enEncabezado = false, enPie = false;
  std::u32string aliasNbCodigos;  // texto del total de páginas, en puntos de código
  bool cerrado = false;
  std::optional<std::string> error;  // el primer error; todo dibujo se ignora después
};

// Pasa la página actual a paginas (tras su pie) y la comprime en el fondo.
void terminarPagina(Documento& d);

// Espera a que las páginas terminadas estén comprimidas; un error de compresión queda en d.error.
void esperarPaginas(Documento& d);

// Crea un documento con orientación ("P"/"L"), unidad ("pt", "mm", "cm", "in"), tamaño por
// nombre ("Letter", "A4", ...; sin distinguir mayúsculas) y carpeta de fuentes.
std::shared_ptr<Documento> crearDocumento(const std::string& orientacion, const std::string& unidad,
                                          const std::string& tamano, const std::string& dirFuentes);

// Registra un archivo TrueType (ruta dentro de la carpeta de fuentes) para familia y estilo.
void registrarFuente(Documento& d, const std::string& familia, const std::string& estilo,
                     const std::string& archivo);

// Márgenes izquierdo, superior y derecho (un derecho negativo toma el izquierdo).
void fijarMargenes(Documento& d, double izq, double sup, double der);
// Salto automático con margen inferior: la línea de corte queda en altoPag - margen.
void fijarSaltoAutomatico(Documento& d, bool activo, double margen);

void fijarEncabezado(Documento& d, GanchoPagina g);
void fijarPie(Documento& d, GanchoPagina g);
// Texto que al guardar se reemplaza por el total de páginas en las celdas de
// celdaConTotalPaginas; en los demás textos se imprime tal cual.
void fijarAliasTotalPaginas(Documento& d, const std::string& alias);

// Registra el primer error del documento; los siguientes se descartan.
void fijarError(Documento& d, const std::string& mensaje);
inline bool tieneError(const Documento& d) {
  return d.error.has_value();
}

// Selecciona familia (sin distinguir mayúsculas), estilo y tamaño en puntos.
void fijarFuente(Documento& d, const std::string& familia, const std::string& estilo, double tamPt);
// Ancho de línea en la unidad y color de trazo (0–255).
void fijarAnchoLinea(Documento& d, double ancho);
void fijarColorDibujo(Documento& d, int r, int g, int b);

// Posición actual; nuevaLinea pone x en el margen izquierdo y suma h a y.
inline void fijarXY(Documento& d, double x, double y) {
  d.x = x;
  d.y = y;
}
inline void nuevaLinea(Documento& d, double h) {
  d.x = d.margenIzq;
  d.y += h;
}

// Termina la página actual (pie) y empieza otra (encabezado), restaurando fuente,
// ancho de línea y color de trazo.
void agregarPagina(Documento& d);

// Celda de texto de ancho w (0: hasta el margen derecho) y alto h, sin borde ni relleno.
// alineacion 'L', 'C' o 'R'; modo 0: a la derecha, 1: al inicio de la siguiente línea,
// 2: abajo con la misma x. Puede provocar el salto automático de página. Todo texto que toma
// el documento (celdas, multiCelda, dividirTexto) se normaliza a NFC antes de medirlo.
void celda(Documento& d, double w, double h, std::string_view texto, int modo, char alineacion);

// Como celda, pero el alias del total de páginas se reemplaza al guardar (centrado con el
// ancho del alias tal como está escrito).
void celdaConTotalPaginas(Documento& d, double w, double h, std::string_view texto, int modo,
                          char alineacion);

// Celda de varias líneas: corta en espacios al ancho w (0: hasta el margen derecho), una
// celda de alto h por línea; al final x vuelve al margen izquierdo.
void multiCelda(Documento& d, double w, double h, std::string_view texto, char alineacion);

// Divide el texto en líneas que caben en w con la fuente actual (corta en blancos).
std::vector<std::string> dividirTexto(Documento& d, std::string_view texto, double w);

// Línea recta y contorno de rectángulo; nunca provocan salto de página.
void linea(Documento& d, double x1, double y1, double x2, double y2);
void rectangulo(Documento& d, double x, double y, double w, double h);

// Cierra el documento (pie de la última página) y devuelve el archivo PDF, o el error.
Resultado<std::string> generarPDF(Documento& d);

// Cierra el documento y lo escribe en ruta (permisos 0666 antes de la umask) por un temporal
// que renombra al final. Con error en el documento o al escribir, ruta queda como estaba.
Estado guardarDocumento(Documento& d, const std::string& ruta);

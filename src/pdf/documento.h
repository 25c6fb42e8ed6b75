// Documento PDF en construcción: estado de dibujo, páginas, celdas de texto y saltos de página.
// Cada página terminada sale en el momento hacia el temporal del documento (salida_paginas.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fuentes.h"
#include "pdf/medidas_pagina.h"
#include "pdf/subconjunto.h"
#include "util/archivo_temporal.h"
#include "util/resultado.h"

class SalidaPaginas;

// Estilo de una fuente dentro de su familia.
enum class EstiloFuente { regular, negrita, cursiva, negritaCursiva };

// Una fuente registrada en el documento bajo una familia y un estilo.
struct FuenteRegistrada {
  std::string familia;  // en minúsculas
  EstiloFuente estilo = EstiloFuente::regular;
  std::shared_ptr<const FuenteTTF> ttf;
  UsoFuente uso;  // glifos usados en este documento
};

struct ColorRGB {
  int r = 0, g = 0, b = 0;
  bool operator==(const ColorRGB&) const = default;
};

// Adónde queda la posición tras una celda.
enum class Avance {
  derecha,         // a la derecha de la celda
  siguienteLinea,  // al margen izquierdo, debajo de la celda
  abajo,           // debajo de la celda, con la misma x
};

// Alineación horizontal del texto en su celda.
enum class Alineacion { izquierda, centro, derecha };

class Documento;
using GanchoPagina = std::function<void(Documento&)>;

// Un documento. Las posiciones están en la unidad del documento, medidas desde la esquina
// superior izquierda de la página. El primer error queda guardado y todo dibujo posterior se
// ignora.
class Documento {
 public:
  // Documento con páginas del tamaño y la orientación dados, posiciones en la unidad dada y
  // fuentes en dirFuentes.
  Documento(OrientacionPagina orientacion, UnidadMedida unidad, TamanoPagina tamano,
            const std::string& dirFuentes);
  // Un documento que no se guardó borra su temporal.
  ~Documento();
  Documento(const Documento&) = delete;
  Documento& operator=(const Documento&) = delete;
  // Se mueve con sus páginas y su temporal; el documento de origen queda sin ellos.
  Documento(Documento&&) noexcept;
  Documento& operator=(Documento&&) noexcept;

  // Archivo donde se guardará: desde la primera página terminada, las páginas van a un temporal
  // en su carpeta con permisos modo (antes de la umask). Sin destino (o si se fija tarde) van a
  // un temporal anónimo y se copian al guardar. Con carpetaTemporal (del mismo sistema de archivos
  // que ruta) el temporal va allí: la carpeta de ruta puede no existir todavía.
  void fijarDestino(const std::string& ruta, unsigned modo,
                    const std::string& carpetaTemporal = "");

  // Registra un archivo TrueType (ruta dentro de la carpeta de fuentes) para familia y estilo.
  void registrarFuente(const std::string& familia, EstiloFuente estilo, const std::string& archivo);

  // Márgenes izquierdo, superior y derecho (un derecho negativo toma el izquierdo).
  void fijarMargenes(double izq, double sup, double der);
  // Salto automático con margen inferior: la línea de corte queda en altoPagina() - margen.
  void fijarSaltoAutomatico(bool activo, double margen);

  void fijarEncabezado(GanchoPagina g);
  void fijarPie(GanchoPagina g);
  // Texto que al guardar se reemplaza por el total de páginas en las celdas de
  // celdaConTotalPaginas; en los demás textos se imprime tal cual.
  void fijarAliasTotalPaginas(const std::string& alias);

  // Registra el primer error del documento; los siguientes se descartan.
  void fijarError(const std::string& mensaje);
  bool tieneError() const { return error_.has_value(); }

  // Selecciona familia (sin distinguir mayúsculas), estilo y tamaño en puntos.
  void fijarFuente(const std::string& familia, EstiloFuente estilo, double tamPt);
  // Ancho de línea en la unidad y color de trazo (0–255).
  void fijarAnchoLinea(double ancho);
  void fijarColorDibujo(int r, int g, int b);

  // Posición actual; nuevaLinea pone x en el margen izquierdo y suma h a y.
  void fijarXY(double x, double y) {
    x_ = x;
    y_ = y;
  }
  void nuevaLinea(double h) {
    x_ = margenIzq_;
    y_ += h;
  }
  double x() const { return x_; }
  double y() const { return y_; }
  // y donde el encabezado dejó la página actual: inicio del contenido.
  double yContenido() const { return yContenido_; }
  // Número de la página actual (0: ninguna).
  int pagina() const { return pagina_; }

  double anchoPagina() const { return anchoPag_; }
  double altoPagina() const { return altoPag_; }
  double margenIzq() const { return margenIzq_; }
  // Margen interior del texto de una celda.
  double margenCelda() const { return margenCelda_; }
  double anchoLinea() const { return anchoLinea_; }
  ColorRGB colorDibujo() const { return colorDibujo_; }
  // Índice de la fuente actual entre las registradas (-1: ninguna) y su tamaño en puntos.
  int fuente() const { return fuente_; }
  double tamPt() const { return tamPt_; }
  // Estilo de la fuente actual (regular sin fuente).
  EstiloFuente estiloFuente() const {
    return fuente_ < 0 ? EstiloFuente::regular : fuentes_[static_cast<std::size_t>(fuente_)].estilo;
  }

  // Termina la página actual (pie) y empieza otra (encabezado), restaurando fuente,
  // ancho de línea y color de trazo.
  void agregarPagina();

  // Celda de texto de ancho w (0: hasta el margen derecho) y alto h, sin borde ni relleno.
  // Puede provocar el salto automático de página. Todo texto que toma el documento (celdas,
  // multiCelda, dividirTexto) se normaliza a NFC antes de medirlo.
  void celda(double w, double h, std::string_view texto, Avance avance, Alineacion alineacion);

  // Como celda, pero el alias del total de páginas se reemplaza al guardar (centrado con el
  // ancho del alias tal como está escrito).
  void celdaConTotalPaginas(double w, double h, std::string_view texto, Avance avance,
                            Alineacion alineacion);

  // Celda de varias líneas: corta en espacios al ancho w (0: hasta el margen derecho), una
  // celda de alto h por línea; al final x vuelve al margen izquierdo.
  void multiCelda(double w, double h, std::string_view texto, Alineacion alineacion);

  // Divide el texto en líneas que caben en w con la fuente actual (corta en blancos).
  std::vector<std::string> dividirTexto(std::string_view texto, double w);

  // Línea recta y contorno de rectángulo; nunca provocan salto de página.
  void linea(double x1, double y1, double x2, double y2);
  void rectangulo(double x, double y, double w, double h);

  // Páginas terminadas y cuántas de ellas ya están escritas en el temporal.
  int paginasTerminadas() const;
  int paginasEscritas() const;

  // Cierra el documento (pie de la última página) y devuelve el archivo PDF, o el error.
  Resultado<std::string> generarPDF();

  // Cierra el documento y lo deja en ruta con permisos modo (antes de la umask; un temporal que
  // fijarDestino ya abrió junto a ruta conserva los suyos) renombrando su temporal. Con error en el
  // documento o al escribir, ruta queda como estaba y no queda temporal.
  Estado guardar(const std::string& ruta, unsigned modo);

  // Como guardar, sin darle aún su nombre: cierra el documento y devuelve su temporal completo, que
  // ArchivoTemporal::confirmar deja en ruta. Con error no queda temporal.
  Resultado<ArchivoTemporal> escribirEnTemporal();

 private:
  // Marca del total de páginas en el contenido: el byte 0x01 seguido de la letra de la fuente.
  static constexpr char kMarcaTotal = '\x01';

  void terminarPagina();
  void cerrar();
  Estado terminarArchivo();
  bool revisarRango(const std::u32string& cods);
  void sincronizarTrazo();
  void celdaCodigos(double w, double h, const char32_t* p, std::size_t n, Avance avance,
                    Alineacion alineacion, bool conTotal = false);
  void celdaTexto(double w, double h, std::string_view texto, Avance avance, Alineacion alineacion,
                  bool conTotal);
  void agregarPunto(std::string& c, double x, double y) const;
  long anchoMaxMilesimas(double w) const;

  double k_ = 1;                       // puntos por unidad
  double anchoPag_ = 0, altoPag_ = 0;  // en la unidad
  double margenIzq_ = 0, margenSup_ = 0, margenDer_ = 0, margenInf_ = 0;
  double margenCelda_ = 0;
  double x_ = 0, y_ = 0;
  double yContenido_ = 0;
  bool saltoAuto_ = false;
  double limiteSalto_ = 0;  // altoPag - margenInf
  std::string dirFuentes_;
  std::string destino_;
  unsigned modoDestino_ = 0;
  std::string carpetaTemporal_;

  std::vector<FuenteRegistrada> fuentes_;
  int fuente_ = -1;        // índice en fuentes_; -1: ninguna
  double tamPt_ = 0;       // tamaño de la fuente en puntos
  double tam_ = 0;         // en la unidad
  double anchoLinea_ = 0;  // en la unidad
  ColorRGB colorDibujo_;

  std::string contenido_;  // contenido de la página actual
  // Desde dónde el contenido de la página actual espera al total de páginas (npos: nada).
  std::size_t inicioTotal_ = std::string::npos;
  std::unique_ptr<SalidaPaginas> salida_;  // desde la primera página terminada
  int pagina_ = 0;
  // Estado ya escrito en el contenido de la página actual.
  int fuentePagina_ = -1;
  double tamPtPagina_ = -1;
  double anchoLineaPagina_ = -1;
  ColorRGB colorDibujoPagina_;

  GanchoPagina encabezado_, pie_;
  bool enEncabezado_ = false, enPie_ = false;
  std::u32string aliasNbCodigos_;  // texto del total de páginas, en puntos de código
  bool cerrado_ = false;
  std::optional<std::string> error_;
};

/*
 * Keeps the drawing state of a document and turns text cells, lines and rectangles into PDF
 * operators appended to the current page's content. Text is normalised, checked for range and, if
 * it spans lines, cut before celdaCodigos draws it, which may first start a new page.
 * agregarPagina runs the footer, hands the finished content to SalidaPaginas, resets the record of
 * what the page already states and runs the header. The first error is kept and stops later
 * drawing. Text needs a selected font and an open page.
 */
#include "pdf/documento.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "pdf/corte_lineas.h"
#include "pdf/salida_paginas.h"
#include "pdf/serializacion.h"
#include "util/formato.h"
#include "util/normalizacion.h"
#include "util/utf8.h"

namespace {

const char* const kHex = "0123456789ABCDEF";

// Works byte by byte; the cast matters because std::tolower is undefined for negative char values.
// Registration and selection both use it, so their family names compare equal.
std::string minusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Las letras del estilo en los mensajes: "", "B", "I" o "BI".
const char* letrasEstilo(EstiloFuente estilo) {
  switch (estilo) {
    case EstiloFuente::negrita:
      return "B";
    case EstiloFuente::cursiva:
      return "I";
    case EstiloFuente::negritaCursiva:
      return "BI";
    case EstiloFuente::regular:
      break;
  }
  return "";
}

// Puntos de código del texto en NFC: la medida, el corte y el dibujo ven el mismo texto.
void codigosNFC(std::string_view texto, std::u32string& cods) {
  BufferMalloc buffer;
  aPuntosDeCodigo(normalizarNFC(texto, buffer), cods);
}

void agregarColor(std::string& s, const ColorRGB& c, const char* op) {
  char buf[48];
  // Equal components use the shorter grey operator: 128, 128, 128 with "RG" gives "0.502 G", while
  // 255, 0, 0 gives "1.000 0.000 0.000 RG".
  if (c.r == c.g && c.g == c.b)
    std::snprintf(buf, sizeof(buf), "%.3f %s\n", c.r / 255.0, op[0] == 'R' ? "G" : "g");
  else
    std::snprintf(buf, sizeof(buf), "%.3f %.3f %.3f %s\n", c.r / 255.0, c.g / 255.0, c.b / 255.0,
                  op);
  s += buf;
}

// Marca el glifo del carácter c como usado y agrega su número en hexadecimal.
inline void agregarGlifo(std::string& s, FuenteRegistrada& f, char32_t c) {
  // The table is indexed without a check, so c must be at most 0xFFFF, and prepararUso must
  // already have sized the usage tables.
  unsigned g = f.ttf->gidPorCar[c];
  if (!f.uso.usado[g]) {
    f.uso.usado[g] = true;
    // The first character to use a glyph stays as its Unicode value, even if others share it.
    // Glyph 0 stands for missing characters and gets none.
    if (g != 0) f.uso.unicodePorGid[g] = c;
  }
  // A glyph number always takes four digits: 0x1A3 is written as 01A3.
  s.push_back(kHex[g >> 12]);
  s.push_back(kHex[(g >> 8) & 0xF]);
  s.push_back(kHex[(g >> 4) & 0xF]);
  s.push_back(kHex[g & 0xF]);
}

void prepararUso(FuenteRegistrada& f) {
  if (f.uso.usado.empty()) {
    f.uso.usado.assign(f.ttf->numGlifos, false);
    f.uso.unicodePorGid.assign(f.ttf->numGlifos, 0);
  }
}

int anchoMilesimas(const FuenteRegistrada& f, const char32_t* p, std::size_t n) {
  int w = 0;
  for (std::size_t i = 0; i < n; ++i) w += p[i] <= 0xFFFF ? f.ttf->anchoPorCar[p[i]] : 0;
  return w;
}

}  // namespace

Documento::Documento(OrientacionPagina orientacion, UnidadMedida unidad, TamanoPagina tamano,
                     const std::string& dirFuentes)
    : k_(unidad.puntos), dirFuentes_(dirFuentes) {
  double wPt = tamano.ancho, hPt = tamano.alto;
  if (orientacion == OrientacionPagina::horizontal) std::swap(wPt, hPt);
  anchoPag_ = wPt / k_;
  altoPag_ = hPt / k_;
  // These defaults are fixed in points whatever the unit: 28.35 for the page margins, 2.835 inside
  // cells and 56.7 at the bottom.
  double margen = 28.35 / k_;
  margenCelda_ = margen / 10;
  fijarMargenes(margen, margen, margen);
  // Must follow the assignment of altoPag_, from which the break limit is computed.
  fijarSaltoAutomatico(true, 2 * margen);
  anchoLinea_ = 0.567 / k_;
}

// Defined here because SalidaPaginas is only declared in the header, and unique_ptr needs the
// complete type to destroy it.
Documento::~Documento() = default;
Documento::Documento(Documento&&) noexcept = default;
Documento& Documento::operator=(Documento&&) noexcept = default;

void Documento::fijarDestino(const std::string& ruta, unsigned modo,
                             const std::string& carpetaTemporal) {
  destino_ = ruta;
  modoDestino_ = modo;
  carpetaTemporal_ = carpetaTemporal;
}

void Documento::registrarFuente(const std::string& familia, EstiloFuente estilo,
                                const std::string& archivo) {
  if (error_) return;
  std::string ruta = dirFuentes_.empty() ? archivo : dirFuentes_ + "/" + archivo;
  auto ttf = cargarFuente(ruta);
  if (!ttf) {
    fijarError(ttf.mensaje());
    return;
  }
  FuenteRegistrada f;
  f.familia = minusculas(familia);
  f.estilo = estilo;
  f.ttf = ttf.valor();
  // Registering the same family and style again replaces the entry in place, so the indices held
  // in fuente_ and written in the page content don't shift.
  for (auto& existente : fuentes_) {
    if (existente.familia == f.familia && existente.estilo == f.estilo) {
      existente = std::move(f);
      return;
    }
  }
  fuentes_.push_back(std::move(f));
}

void Documento::fijarMargenes(double izq, double sup, double der) {
  margenIzq_ = izq;
  margenSup_ = sup;
  margenDer_ = der < 0 ? izq : der;
}

void Documento::fijarSaltoAutomatico(bool activo, double margen) {
  saltoAuto_ = activo;
  margenInf_ = margen;
  limiteSalto_ = altoPag_ - margen;
}

void Documento::fijarEncabezado(GanchoPagina g) {
  encabezado_ = std::move(g);
}
void Documento::fijarPie(GanchoPagina g) {
  pie_ = std::move(g);
}

void Documento::fijarAliasTotalPaginas(const std::string& alias) {
  aPuntosDeCodigo(alias, aliasNbCodigos_);
}

void Documento::fijarError(const std::string& mensaje) {
  if (!error_) error_ = mensaje;
}

void Documento::fijarFuente(const std::string& familia, EstiloFuente estilo, double tamPt) {
  if (error_) return;
  std::string fam = minusculas(familia);
  for (std::size_t i = 0; i < fuentes_.size(); ++i) {
    if (fuentes_[i].familia == fam && fuentes_[i].estilo == estilo) {
      fuente_ = static_cast<int>(i);
      tamPt_ = tamPt;
      // Positions and widths are computed in document units, so the size is kept in both: 12
      // points with k_ = 2 is 6 units.
      tam_ = tamPt / k_;
      return;
    }
  }
  fijarError(formatear("fuente no definida: %s %s", familia.c_str(), letrasEstilo(estilo)));
}

void Documento::fijarAnchoLinea(double ancho) {
  if (error_) return;
  anchoLinea_ = ancho;
}

void Documento::fijarColorDibujo(int r, int g, int b) {
  if (error_) return;
  colorDibujo_ = {r, g, b};
}

// Deja el error si hay un carácter fuera del plano básico; devuelve falso en ese caso.
bool Documento::revisarRango(const std::u32string& cods) {
  for (char32_t c : cods) {
    // Later steps index the font's width and glyph tables directly by character, so this check has
    // to come before cutting or drawing.
    if (c > 0xFFFF) {
      std::string s;
      agregarUtf8(s, c);
      fijarError(formatear("character outside the supported range: %s", s.c_str()));
      return false;
    }
  }
  return true;
}

// Escribe en la página el ancho de línea y el color de trazo vigentes, si cambiaron.
void Documento::sincronizarTrazo() {
  std::string& c = contenido_;
  if (anchoLinea_ != anchoLineaPagina_) {
    agregarNumero(c, anchoLinea_ * k_);
    c += " w\n";
    anchoLineaPagina_ = anchoLinea_;
  }
  if (!(colorDibujo_ == colorDibujoPagina_)) {
    agregarColor(c, colorDibujo_, "RG");
    colorDibujoPagina_ = colorDibujo_;
  }
}

// Celda de texto sobre puntos de código ya revisados; con conTotal el alias del total de
// páginas se marca para reemplazarlo al guardar.
void Documento::celdaCodigos(double w, double h, const char32_t* p, std::size_t n, Avance avance,
                             Alineacion alineacion, bool conTotal) {
  if (error_) return;
  if (w == 0) w = anchoPag_ - margenDer_ - x_;
  // A cell ending exactly on the limit still fits: with a limit of 280 and h = 10, y = 270 stays
  // and 271 moves to a new page. Headers and footers never break, or agregarPagina would call
  // itself through them.
  if (y_ + h > limiteSalto_ && saltoAuto_ && !enEncabezado_ && !enPie_) {
    // agregarPagina moves x to the left margin, but the cell must keep its column on the new page.
    double x = x_;
    agregarPagina();
    if (error_) return;
    x_ = x;
  }
  // An empty cell needs neither font nor page; it only moves the position.
  if (n > 0) {
    if (fuente_ < 0) {
      fijarError("no hay fuente seleccionada; no se puede escribir texto");
      return;
    }
    if (pagina_ == 0) {
      fijarError("no hay página; no se puede escribir texto");
      return;
    }
    // Taken after the possible page break, because the hooks run there can change the font or grow
    // fuentes_, which would invalidate an earlier reference.
    FuenteRegistrada& f = fuentes_[static_cast<std::size_t>(fuente_)];
    prepararUso(f);
    double dx = margenCelda_;
    if (alineacion != Alineacion::izquierda) {
      double ancho = anchoMilesimas(f, p, n) * tam_ / 1000.0;
      // With w = 100, a text width of 40 and a cell margin of 1, dx is 30 when centred and 59 when
      // aligned right; on the left it is just the margin.
      dx = alineacion == Alineacion::centro ? (w - ancho) / 2 : w - margenCelda_ - ancho;
    }
    std::string& c = contenido_;
    const std::size_t inicioCelda = c.size();
    c += "BT ";
    // The font persists between text objects of a page, so it is written only when it changes.
    // Index 0 is named /F1.
    if (fuente_ != fuentePagina_ || tamPt_ != tamPtPagina_) {
      c += "/F";
      agregarEntero(c, fuente_ + 1);
      c.push_back(' ');
      agregarNumero(c, tamPt_);
      c += " Tf ";
      fuentePagina_ = fuente_;
      tamPtPagina_ = tamPt_;
    }
    agregarNumero(c, (x_ + dx) * k_);
    c.push_back(' ');
    // PDF measures y upwards from the bottom, hence the subtraction. For a page height of 100 and
    // y, h and tam_ all 10, the baseline lies at 100 - (10 + 5 + 3) = 82 units.
    agregarNumero(c, (altoPag_ - (y_ + 0.5 * h + 0.3 * tam_)) * k_);
    c += " Td <";
    const std::u32string& alias = aliasNbCodigos_;
    for (std::size_t i = 0; i < n;) {
      // The length test keeps std::equal from reading past the text: with n = 6 and a
      // four-character alias, i = 3 is not compared.
      if (conTotal && !alias.empty() && p[i] == alias[0] && n - i >= alias.size() &&
          std::equal(alias.begin(), alias.end(), p + i)) {
        // Marca que se reemplaza al guardar por el total de páginas en esta fuente; desde esta
        // celda la página espera al total.
        if (inicioTotal_ == std::string::npos) inicioTotal_ = inicioCelda;
        c.push_back(kMarcaTotal);
        // The letter follows from the font index: 0 gives A, 2 gives C.
        c.push_back(static_cast<char>('A' + fuente_));
        // The total isn't known yet, so all ten digits are marked as used in this font; their
        // hexadecimal text is discarded.
        for (char32_t dig = '0'; dig <= '9'; ++dig) {
          std::string descarte;
          agregarGlifo(descarte, f, dig);
        }
        i += alias.size();
        continue;
      }
      agregarGlifo(c, f, p[i]);
      ++i;
    }
    c += "> Tj ET\n";
  }
  if (avance != Avance::derecha) {
    y_ += h;
    if (avance == Avance::siguienteLinea) x_ = margenIzq_;
  } else {
    x_ += w;
  }
}

// Celda de un texto UTF-8: lo normaliza, revisa su rango y lo dibuja.
void Documento::celdaTexto(double w, double h, std::string_view texto, Avance avance,
                           Alineacion alineacion, bool conTotal) {
  if (error_) return;
  std::u32string cods;
  codigosNFC(texto, cods);
  if (!revisarRango(cods)) return;
  celdaCodigos(w, h, cods.data(), cods.size(), avance, alineacion, conTotal);
}

void Documento::terminarPagina() {
  // Created only when the first page ends, so this is when the destination settings are read.
  if (!salida_) salida_ = std::make_unique<SalidaPaginas>(destino_, modoDestino_, carpetaTemporal_);
  // The content is moved out and a string to fill for the next page comes back; inicioTotal_
  // belongs to the old content and is cleared only after being passed.
  contenido_ = salida_->agregar(std::move(contenido_), inicioTotal_);
  inicioTotal_ = std::string::npos;
  if (salida_->error()) fijarError(*salida_->error());
}

int Documento::paginasTerminadas() const {
  return salida_ ? salida_->paginas() : 0;
}

int Documento::paginasEscritas() const {
  return salida_ ? salida_->paginasEscritas() : 0;
}

void Documento::agregarPagina() {
  if (error_ || cerrado_) return;
  // Saved before the footer, which may change them. They are restored twice: once so the header
  // starts from the caller's state, and again after the header.
  int fuente = fuente_;
  double tamPt = tamPt_;
  double anchoLinea = anchoLinea_;
  ColorRGB dibujo = colorDibujo_;
  // Runs before terminarPagina, so the footer still draws on the page that is ending and sees its
  // number.
  if (pagina_ > 0 && pie_) {
    enPie_ = true;
    pie_(*this);
    enPie_ = false;
  }
  if (error_) return;
  if (pagina_ > 0) terminarPagina();
  if (error_) return;
  if (contenido_.capacity() == 0) contenido_.reserve(4096);  // luego se reusa el de la anterior
  ++pagina_;
  x_ = margenIzq_;
  y_ = margenSup_;
  yContenido_ = margenSup_;
  // Estado inicial de una página PDF.
  fuentePagina_ = -1;
  tamPtPagina_ = -1;
  // These match the PDF defaults, a 1-point line and black, so sincronizarTrazo writes only
  // differences. The -1 values above match no selected font, forcing the first text cell to write
  // one.
  anchoLineaPagina_ = 1 / k_;
  colorDibujoPagina_ = ColorRGB{};
  fuente_ = fuente;
  tamPt_ = tamPt;
  tam_ = tamPt / k_;
  anchoLinea_ = anchoLinea;
  colorDibujo_ = dibujo;
  if (encabezado_) {
    enEncabezado_ = true;
    encabezado_(*this);
    enEncabezado_ = false;
    yContenido_ = y_;
  }
  if (error_) return;
  // Sin fuente previa queda la que dejó el encabezado.
  if (fuente >= 0) {
    fuente_ = fuente;
    tamPt_ = tamPt;
    tam_ = tamPt / k_;
  }
  anchoLinea_ = anchoLinea;
  colorDibujo_ = dibujo;
}

void Documento::celda(double w, double h, std::string_view texto, Avance avance,
                      Alineacion alineacion) {
  celdaTexto(w, h, texto, avance, alineacion, false);
}

void Documento::celdaConTotalPaginas(double w, double h, std::string_view texto, Avance avance,
                                     Alineacion alineacion) {
  celdaTexto(w, h, texto, avance, alineacion, true);
}

// Ancho máximo en milésimas del tamaño de la fuente actual para el texto de una celda de ancho w.
long Documento::anchoMaxMilesimas(double w) const {
  // Both inner margins are taken off: w = 50, a margin of 1 and tam_ = 4 give 48 * 1000 / 4 =
  // 12000. It divides by tam_, so callers check first that a font is selected.
  return static_cast<long>(std::ceil((w - 2 * margenCelda_) * 1000 / tam_));
}

void Documento::multiCelda(double w, double h, std::string_view texto, Alineacion alineacion) {
  if (error_) return;
  if (fuente_ < 0) {
    fijarError("no hay fuente seleccionada; no se puede escribir texto");
    return;
  }
  if (w == 0) w = anchoPag_ - margenDer_ - x_;
  std::u32string s;
  codigosNFC(texto, s);
  // Turns "\r\n" into a single break. Trailing breaks are then dropped, so "a\n\n" draws one cell.
  std::erase(s, U'\r');
  while (!s.empty() && s.back() == '\n') s.pop_back();
  if (!revisarRango(s)) return;
  auto dibujar = [&](std::size_t inicio, std::size_t fin) {
    celdaCodigos(w, h, s.data() + inicio, fin - inicio, Avance::abajo, alineacion);
    // An error while drawing a line stops the cut, which then returns npos.
    return !error_;
  };
  const FuenteRegistrada& f = fuentes_[static_cast<std::size_t>(fuente_)];
  // For "ab cd" with 500 per character and a limit of 2000, d reaches 2500, so the line [0, 2) is
  // drawn, the blank is skipped and 3 is returned as the start of "cd".
  std::size_t ultima =
      cortarLineas(s, f.ttf->anchoPorCar.data(), anchoMaxMilesimas(w), CorteEn::espacio, dibujar);
  if (ultima == std::u32string::npos) return;
  // The last line is drawn even when empty, so an empty text still advances by h.
  dibujar(ultima, s.size());
  x_ = margenIzq_;
}

std::vector<std::string> Documento::dividirTexto(std::string_view texto, double w) {
  std::vector<std::string> lineas;
  // Without a font the result is empty and no error is recorded, unlike in multiCelda.
  if (fuente_ < 0) return lineas;
  std::u32string s;
  codigosNFC(texto, s);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  if (!revisarRango(s)) return lineas;
  auto agregar = [&](std::size_t inicio, std::size_t fin) {
    std::string t;
    for (std::size_t k = inicio; k < fin; ++k) agregarUtf8(t, s[k]);
    lineas.push_back(std::move(t));
    // The cut is never stopped, so npos can't come back and isn't checked below.
    return true;
  };
  const FuenteRegistrada& f = fuentes_[static_cast<std::size_t>(fuente_)];
  std::size_t ultima =
      cortarLineas(s, f.ttf->anchoPorCar.data(), anchoMaxMilesimas(w), CorteEn::blanco, agregar);
  // An empty remainder adds no line: if "ab" just fits and the final blank of "ab " does not, the
  // cut returns 3, the text size, and only "ab" is kept. Empty text gives no lines.
  if (ultima != s.size()) agregar(ultima, s.size());
  return lineas;
}

// Agrega "x y" en puntos PDF de la posición (x, y) desde arriba a la izquierda.
void Documento::agregarPunto(std::string& c, double x, double y) const {
  agregarNumero(c, x * k_);
  c.push_back(' ');
  // Flips the axis: on a page 792 high with k_ = 1, y = 92 becomes 700.
  agregarNumero(c, (altoPag_ - y) * k_);
}

void Documento::linea(double x1, double y1, double x2, double y2) {
  // Without a page the stroke is silently ignored, whereas text records an error.
  if (error_ || pagina_ == 0) return;
  // Must come before the path starts: PDF doesn't allow width or colour operators between building
  // a path and painting it.
  sincronizarTrazo();
  std::string& c = contenido_;
  agregarPunto(c, x1, y1);
  c += " m ";
  agregarPunto(c, x2, y2);
  c += " l S\n";
}

void Documento::rectangulo(double x, double y, double w, double h) {
  if (error_ || pagina_ == 0) return;
  sincronizarTrazo();
  std::string& c = contenido_;
  agregarPunto(c, x, y);
  c.push_back(' ');
  agregarNumero(c, w * k_);
  c.push_back(' ');
  // Negative because (x, y) is the top corner and the PDF axis points up, so the rectangle has to
  // extend downwards.
  agregarNumero(c, -h * k_);
  c += " re S\n";
}

#include "pdf/documento.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "pdf/serializacion.h"
#include "util/formato.h"
#include "util/normalizacion.h"
#include "util/texto_unicode.h"
#include "util/utf8.h"

namespace {

const char* const kHex = "0123456789ABCDEF";

std::string minusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "IB", "bi", "B" → "BI", "B"; se ignoran otras letras.
std::string normalizarEstilo(const std::string& estilo) {
  bool b = false, i = false;
  for (char c : estilo) {
    if (c == 'B' || c == 'b') b = true;
    if (c == 'I' || c == 'i') i = true;
  }
  return std::string(b ? "B" : "") + (i ? "I" : "");
}

// Puntos de código del texto en NFC: la medida, el corte y el dibujo ven el mismo texto.
void codigosNFC(std::string_view texto, std::u32string& cods) {
  BufferMalloc buffer;
  aPuntosDeCodigo(normalizarNFC(texto, buffer), cods);
}

// Deja el error si hay un carácter fuera del plano básico; devuelve falso en ese caso.
bool revisarRango(Documento& d, const std::u32string& cods) {
  for (char32_t c : cods) {
    if (c > 0xFFFF) {
      std::string s;
      agregarUtf8(s, c);
      fijarError(d, formatear("character outside the supported range: %s", s.c_str()));
      return false;
    }
  }
  return true;
}

double xPt(const Documento& d, double x) {
  return x * d.k;
}
double yPt(const Documento& d, double y) {
  return (d.altoPag - y) * d.k;
}

void agregarColor(std::string& s, const ColorRGB& c, const char* op) {
  char buf[48];
  if (c.r == c.g && c.g == c.b)
    std::snprintf(buf, sizeof(buf), "%.3f %s\n", c.r / 255.0, op[0] == 'R' ? "G" : "g");
  else
    std::snprintf(buf, sizeof(buf), "%.3f %.3f %.3f %s\n", c.r / 255.0, c.g / 255.0, c.b / 255.0,
                  op);
  s += buf;
}

// Escribe en la página el ancho de línea y el color de trazo vigentes, si cambiaron.
void sincronizarTrazo(Documento& d) {
  std::string& c = d.contenido;
  if (d.anchoLinea != d.anchoLineaPagina) {
    agregarNumero(c, d.anchoLinea * d.k);
    c += " w\n";
    d.anchoLineaPagina = d.anchoLinea;
  }
  if (!(d.colorDibujo == d.colorDibujoPagina)) {
    agregarColor(c, d.colorDibujo, "RG");
    d.colorDibujoPagina = d.colorDibujo;
  }
}

FuenteRegistrada& fuenteActual(Documento& d) {
  return d.fuentes[static_cast<std::size_t>(d.fuente)];
}

// Marca el glifo del carácter c como usado y agrega su número en hexadecimal.
inline void agregarGlifo(std::string& s, FuenteRegistrada& f, char32_t c) {
  unsigned g = f.ttf->gidPorCar[c];
  if (!f.uso.usado[g]) {
    f.uso.usado[g] = true;
    if (g != 0) f.uso.unicodePorGid[g] = c;
  }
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

// Celda de texto sobre puntos de código ya revisados; con conTotal el alias del total de
// páginas se marca para reemplazarlo al guardar.
void celdaCodigos(Documento& d, double w, double h, const char32_t* p, std::size_t n, int modo,
                  char alineacion, bool conTotal = false) {
  if (d.error) return;
  if (w == 0) w = d.anchoPag - d.margenDer - d.x;
  if (d.y + h > d.limiteSalto && d.saltoAuto && !d.enEncabezado && !d.enPie) {
    double x = d.x;
    agregarPagina(d);
    if (d.error) return;
    d.x = x;
  }
  if (n > 0) {
    if (d.fuente < 0) {
      fijarError(d, "no hay fuente seleccionada; no se puede escribir texto");
      return;
    }
    if (d.pagina == 0) {
      fijarError(d, "no hay página; no se puede escribir texto");
      return;
    }
    FuenteRegistrada& f = fuenteActual(d);
    prepararUso(f);
    double dx = d.margenCelda;
    if (alineacion == 'C' || alineacion == 'R') {
      double ancho = anchoMilesimas(f, p, n) * d.tam / 1000.0;
      dx = alineacion == 'C' ? (w - ancho) / 2 : w - d.margenCelda - ancho;
    }
    std::string& c = d.contenido;
    c += "BT ";
    if (d.fuente != d.fuentePagina || d.tamPt != d.tamPtPagina) {
      c += "/F";
      agregarEntero(c, d.fuente + 1);
      c.push_back(' ');
      agregarNumero(c, d.tamPt);
      c += " Tf ";
      d.fuentePagina = d.fuente;
      d.tamPtPagina = d.tamPt;
    }
    agregarNumero(c, xPt(d, d.x + dx));
    c.push_back(' ');
    agregarNumero(c, yPt(d, d.y + 0.5 * h + 0.3 * d.tam));
    c += " Td <";
    const std::u32string& alias = d.aliasNbCodigos;
    for (std::size_t i = 0; i < n;) {
      if (conTotal && !alias.empty() && p[i] == alias[0] && n - i >= alias.size() &&
          std::equal(alias.begin(), alias.end(), p + i)) {
        // Marca que se reemplaza al guardar por el total de páginas en esta fuente.
        c.push_back(kMarcaTotal);
        c.push_back(static_cast<char>('A' + d.fuente));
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
  if (modo > 0) {
    d.y += h;
    if (modo == 1) d.x = d.margenIzq;
  } else {
    d.x += w;
  }
}

// Celda de un texto UTF-8: lo normaliza, revisa su rango y lo dibuja.
void celdaTexto(Documento& d, double w, double h, std::string_view texto, int modo, char alineacion,
                bool conTotal) {
  if (d.error) return;
  std::u32string cods;
  codigosNFC(texto, cods);
  if (!revisarRango(d, cods)) return;
  celdaCodigos(d, w, h, cods.data(), cods.size(), modo, alineacion, conTotal);
}

}  // namespace

std::shared_ptr<Documento> crearDocumento(const std::string& orientacion, const std::string& unidad,
                                          const std::string& tamano,
                                          const std::string& dirFuentes) {
  auto d = std::make_shared<Documento>();
  d->dirFuentes = dirFuentes;
  std::string u = minusculas(unidad);
  if (u == "pt" || u == "point")
    d->k = 1;
  else if (u == "mm")
    d->k = 72.0 / 25.4;
  else if (u == "cm")
    d->k = 72.0 / 2.54;
  else if (u == "in" || u == "inch")
    d->k = 72;
  else
    fijarError(*d, formatear("unidad desconocida: %s", unidad.c_str()));

  struct Tamano {
    const char* nombre;
    double w, h;
  } static const tamanos[] = {{"a3", 841.89, 1190.55}, {"a4", 595.28, 841.89},
                              {"a5", 420.94, 595.28},  {"a6", 297.64, 420.94},
                              {"letter", 612, 792},    {"legal", 612, 1008},
                              {"tabloid", 792, 1224}};
  double wPt = 612, hPt = 792;
  bool hallado = false;
  for (const auto& t : tamanos) {
    if (minusculas(tamano) == t.nombre) {
      wPt = t.w;
      hPt = t.h;
      hallado = true;
    }
  }
  if (!hallado) fijarError(*d, formatear("tamaño de página desconocido: %s", tamano.c_str()));
  std::string o = minusculas(orientacion);
  if (o == "l" || o == "landscape")
    std::swap(wPt, hPt);
  else if (!(o == "p" || o == "portrait" || o.empty()))
    fijarError(*d, formatear("orientación desconocida: %s", orientacion.c_str()));
  d->anchoPag = wPt / d->k;
  d->altoPag = hPt / d->k;
  double margen = 28.35 / d->k;
  d->margenCelda = margen / 10;
  fijarMargenes(*d, margen, margen, margen);
  fijarSaltoAutomatico(*d, true, 2 * margen);
  d->anchoLinea = 0.567 / d->k;
  return d;
}

void registrarFuente(Documento& d, const std::string& familia, const std::string& estilo,
                     const std::string& archivo) {
  if (d.error) return;
  std::string ruta = d.dirFuentes.empty() ? archivo : d.dirFuentes + "/" + archivo;
  auto ttf = cargarFuente(ruta);
  if (!ttf) {
    fijarError(d, ttf.mensaje());
    return;
  }
  FuenteRegistrada f;
  f.familia = minusculas(familia);
  f.estilo = normalizarEstilo(estilo);
  f.ttf = ttf.valor();
  for (auto& existente : d.fuentes) {
    if (existente.familia == f.familia && existente.estilo == f.estilo) {
      existente = std::move(f);
      return;
    }
  }
  d.fuentes.push_back(std::move(f));
}

void fijarMargenes(Documento& d, double izq, double sup, double der) {
  d.margenIzq = izq;
  d.margenSup = sup;
  d.margenDer = der < 0 ? izq : der;
}

void fijarSaltoAutomatico(Documento& d, bool activo, double margen) {
  d.saltoAuto = activo;
  d.margenInf = margen;
  d.limiteSalto = d.altoPag - margen;
}

void fijarEncabezado(Documento& d, GanchoPagina g) {
  d.encabezado = std::move(g);
}
void fijarPie(Documento& d, GanchoPagina g) {
  d.pie = std::move(g);
}

void fijarAliasTotalPaginas(Documento& d, const std::string& alias) {
  aPuntosDeCodigo(alias, d.aliasNbCodigos);
}

void fijarError(Documento& d, const std::string& mensaje) {
  if (!d.error) d.error = mensaje;
}

void fijarFuente(Documento& d, const std::string& familia, const std::string& estilo,
                 double tamPt) {
  if (d.error) return;
  std::string fam = minusculas(familia), est = normalizarEstilo(estilo);
  for (std::size_t i = 0; i < d.fuentes.size(); ++i) {
    if (d.fuentes[i].familia == fam && d.fuentes[i].estilo == est) {
      d.fuente = static_cast<int>(i);
      d.tamPt = tamPt;
      d.tam = tamPt / d.k;
      return;
    }
  }
  fijarError(d, formatear("fuente no definida: %s %s", familia.c_str(), est.c_str()));
}

void fijarAnchoLinea(Documento& d, double ancho) {
  if (d.error) return;
  d.anchoLinea = ancho;
}

void fijarColorDibujo(Documento& d, int r, int g, int b) {
  if (d.error) return;
  d.colorDibujo = {r, g, b};
}

void terminarPagina(Documento& d) {
  d.paginas.emplace_back();
  d.contenido = d.enFondo->encolar(std::move(d.contenido), &d.paginas.back());
}

void esperarPaginas(Documento& d) {
  if (Estado e = d.enFondo->esperar(); !e) fijarError(d, e.mensaje());
}

void agregarPagina(Documento& d) {
  if (d.error || d.cerrado) return;
  int fuente = d.fuente;
  double tamPt = d.tamPt;
  double anchoLinea = d.anchoLinea;
  ColorRGB dibujo = d.colorDibujo;
  if (d.pagina > 0 && d.pie) {
    d.enPie = true;
    d.pie(d);
    d.enPie = false;
  }
  if (d.error) return;
  if (d.pagina > 0) terminarPagina(d);
  if (d.error) return;
  if (d.contenido.capacity() == 0) d.contenido.reserve(4096);  // luego se reusa el de la anterior
  ++d.pagina;
  d.x = d.margenIzq;
  d.y = d.margenSup;
  d.yContenido = d.margenSup;
  // Estado inicial de una página PDF.
  d.fuentePagina = -1;
  d.tamPtPagina = -1;
  d.anchoLineaPagina = 1 / d.k;
  d.colorDibujoPagina = ColorRGB{};
  d.fuente = fuente;
  d.tamPt = tamPt;
  d.tam = tamPt / d.k;
  d.anchoLinea = anchoLinea;
  d.colorDibujo = dibujo;
  if (d.encabezado) {
    d.enEncabezado = true;
    d.encabezado(d);
    d.enEncabezado = false;
    d.yContenido = d.y;
  }
  if (d.error) return;
  // Sin fuente previa queda la que dejó el encabezado.
  if (fuente >= 0) {
    d.fuente = fuente;
    d.tamPt = tamPt;
    d.tam = tamPt / d.k;
  }
  d.anchoLinea = anchoLinea;
  d.colorDibujo = dibujo;
}

void celda(Documento& d, double w, double h, std::string_view texto, int modo, char alineacion) {
  celdaTexto(d, w, h, texto, modo, alineacion, false);
}

void celdaConTotalPaginas(Documento& d, double w, double h, std::string_view texto, int modo,
                          char alineacion) {
  celdaTexto(d, w, h, texto, modo, alineacion, true);
}

void multiCelda(Documento& d, double w, double h, std::string_view texto, char alineacion) {
  if (d.error) return;
  if (d.fuente < 0) {
    fijarError(d, "no hay fuente seleccionada; no se puede escribir texto");
    return;
  }
  if (w == 0) w = d.anchoPag - d.margenDer - d.x;
  long wmax = static_cast<long>(std::ceil((w - 2 * d.margenCelda) * 1000 / d.tam));
  std::u32string s;
  codigosNFC(texto, s);
  std::erase(s, U'\r');
  while (!s.empty() && s.back() == '\n') s.pop_back();
  if (!revisarRango(d, s)) return;
  const auto& ancho = fuenteActual(d).ttf->anchoPorCar;
  std::size_t nb = s.size(), i = 0, j = 0;
  long sep = -1, l = 0;
  while (i < nb) {
    char32_t c = s[i];
    if (c == '\n') {
      celdaCodigos(d, w, h, s.data() + j, i - j, 2, alineacion);
      ++i;
      sep = -1;
      j = i;
      l = 0;
      continue;
    }
    if (c == ' ') sep = static_cast<long>(i);
    l += ancho[c];
    if (l > wmax) {
      if (sep == -1) {
        if (i == j) ++i;
        celdaCodigos(d, w, h, s.data() + j, i - j, 2, alineacion);
      } else {
        celdaCodigos(d, w, h, s.data() + j, static_cast<std::size_t>(sep) - j, 2, alineacion);
        i = static_cast<std::size_t>(sep) + 1;
      }
      sep = -1;
      j = i;
      l = 0;
    } else {
      ++i;
    }
    if (d.error) return;
  }
  celdaCodigos(d, w, h, s.data() + j, i - j, 2, alineacion);
  d.x = d.margenIzq;
}

std::vector<std::string> dividirTexto(Documento& d, std::string_view texto, double w) {
  std::vector<std::string> lineas;
  if (d.fuente < 0) return lineas;
  long wmax = static_cast<long>(std::ceil((w - 2 * d.margenCelda) * 1000 / d.tam));
  std::u32string s;
  codigosNFC(texto, s);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  if (!revisarRango(d, s)) return lineas;
  const auto& ancho = fuenteActual(d).ttf->anchoPorCar;
  auto agregar = [&](std::size_t a, std::size_t b) {
    std::string t;
    for (std::size_t k = a; k < b; ++k) agregarUtf8(t, s[k]);
    lineas.push_back(std::move(t));
  };
  std::size_t nb = s.size(), i = 0, j = 0;
  long sep = -1, l = 0;
  while (i < nb) {
    char32_t c = s[i];
    l += ancho[c];
    if (esBlancoUnicode(c)) sep = static_cast<long>(i);
    if (c == '\n' || l > wmax) {
      if (sep == -1) {
        if (i == j) ++i;
        sep = static_cast<long>(i);
      } else {
        i = static_cast<std::size_t>(sep) + 1;
      }
      agregar(j, static_cast<std::size_t>(sep));
      sep = -1;
      j = i;
      l = 0;
    } else {
      ++i;
    }
  }
  if (i != j) agregar(j, i);
  return lineas;
}

// Agrega "x y" en puntos PDF de la posición (x, y) en mm desde arriba a la izquierda.
void agregarPunto(std::string& c, const Documento& d, double x, double y) {
  agregarNumero(c, xPt(d, x));
  c.push_back(' ');
  agregarNumero(c, yPt(d, y));
}

void linea(Documento& d, double x1, double y1, double x2, double y2) {
  if (d.error || d.pagina == 0) return;
  sincronizarTrazo(d);
  std::string& c = d.contenido;
  agregarPunto(c, d, x1, y1);
  c += " m ";
  agregarPunto(c, d, x2, y2);
  c += " l S\n";
}

void rectangulo(Documento& d, double x, double y, double w, double h) {
  if (d.error || d.pagina == 0) return;
  sincronizarTrazo(d);
  std::string& c = d.contenido;
  agregarPunto(c, d, x, y);
  c.push_back(' ');
  agregarNumero(c, w * d.k);
  c.push_back(' ');
  agregarNumero(c, -h * d.k);
  c += " re S\n";
}

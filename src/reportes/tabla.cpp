#include "reportes/tabla.h"

#include <algorithm>

namespace {

const int kGrisBorde = 160;
const double kAnchoBorde = 0.1;

// Las celdas desde la columna n se unen, separadas por un blanco, en la última columna; sin
// columnas no queda ninguna celda.
std::vector<std::string> unirCeldasDeMas(const std::vector<std::string>& row, std::size_t n) {
  if (n == 0) return {};
  std::vector<std::string> celdas(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t c = n; c < row.size(); ++c) celdas.back() += " " + row[c];
  return celdas;
}

// Líneas que caben desde y hasta la línea de corte.
int lineasQueCaben(const Reporte& r, double y) {
  return static_cast<int>((lineaCorte(r) - y) / r.cfg.LineH);
}

void dibujarEncabezado(Reporte& r, const LineasCeldas& split, double colW);

// Dibuja las líneas de una fila desde la posición actual en bloques de líneas completas, con la
// fuente actual. En cada salto de página repite el encabezado (si se da) cuando en una página
// vacía caben él y al menos una línea de datos; si no, la fila sigue sin encabezado.
void dibujarEnBloques(Reporte& r, const LineasCeldas& split, double colW,
                      const std::vector<std::string>* headers) {
  Documento& d = r.pdf;
  const ConfigPDF& cfg = r.cfg;
  int maxLines = maxLinesCount(split);
  int currentLine = 0;
  while (currentLine < maxLines) {
    if (d.tieneError()) return;
    double yStart = d.y();
    int linesFit = lineasQueCaben(r, yStart);
    if (linesFit <= 0) {
      d.agregarPagina();
      if (headers) {
        d.fijarFuente(cfg.FontName, EstiloFuente::negrita, cfg.FontSize);
        LineasCeldas encabezado = splitCells(d, *headers, colW, cfg.CellPadding);
        if (lineasQueCaben(r, d.yContenido() + maxHeight(encabezado, cfg.LineH)) >= 1)
          dibujarEncabezado(r, encabezado, colW);
        else
          d.fijarFuente(cfg.FontName, EstiloFuente::regular, cfg.FontSize);
      }
      if (d.y() >= yStart) return;  // la página nueva no da más lugar
      continue;
    }
    int endLine = std::min(currentLine + linesFit, maxLines);
    double blockH = cfg.LineH * (endLine - currentLine);
    double xStart = cfg.MarginLeft;
    for (std::size_t c = 0; c < split.size(); ++c) {
      double x = xStart + static_cast<double>(c) * colW;
      d.rectangulo(x, yStart, colW, blockH);
      int n = static_cast<int>(split[c].size());
      for (int i = currentLine; i < endLine && i < n; ++i) {
        d.fijarXY(x + cfg.CellPadding, yStart + (i - currentLine) * cfg.LineH);
        d.celda(colW - 2 * cfg.CellPadding, cfg.LineH, split[c][static_cast<std::size_t>(i)],
                Avance::derecha, Alineacion::izquierda);
      }
    }
    d.fijarXY(xStart, yStart + blockH);
    currentLine = endLine;
  }
}

// Fila de encabezado ya dividida, en negrita (seleccionada por el llamador). Una fila que no
// cabe en una página vacía se imprime una sola vez desde aquí, en bloques como una fila de
// datos; si cabe pero no aquí, empieza en otra página. Deja la fuente regular.
void dibujarEncabezado(Reporte& r, const LineasCeldas& split, double colW) {
  Documento& d = r.pdf;
  const ConfigPDF& cfg = r.cfg;
  double rowH = maxHeight(split, cfg.LineH);
  if (d.yContenido() + rowH > lineaCorte(r)) {
    dibujarEnBloques(r, split, colW, nullptr);
    d.fijarFuente(cfg.FontName, EstiloFuente::regular, cfg.FontSize);
    return;
  }
  if (d.y() + rowH > lineaCorte(r) && !d.tieneError()) {
    d.agregarPagina();
    d.fijarFuente(cfg.FontName, EstiloFuente::negrita, cfg.FontSize);
  }
  double xStart = cfg.MarginLeft, yStart = d.y();
  for (std::size_t c = 0; c < split.size(); ++c) {
    double x = xStart + static_cast<double>(c) * colW;
    d.rectangulo(x, yStart, colW, rowH);
    double offsetY = (rowH - static_cast<double>(split[c].size()) * cfg.LineH) / 2;
    for (std::size_t i = 0; i < split[c].size(); ++i) {
      d.fijarXY(x + cfg.CellPadding, yStart + offsetY + static_cast<double>(i) * cfg.LineH);
      d.celda(colW - 2 * cfg.CellPadding, cfg.LineH, split[c][i], Avance::derecha,
              Alineacion::izquierda);
    }
  }
  d.fijarXY(xStart, yStart + rowH);
  d.fijarFuente(cfg.FontName, EstiloFuente::regular, cfg.FontSize);
}

// Espacio antes de la tabla y salto si no caben el encabezado y dos líneas; devuelve el ancho de
// columna para n columnas.
double abrirTabla(Reporte& r, std::size_t n) {
  Documento& d = r.pdf;
  // Sin columnas visibles el ancho no importa: no hay celdas que dibujar.
  double colW = n == 0 ? r.usable : r.usable / static_cast<double>(n);
  d.nuevaLinea(2);
  double minEspacio = 3 * r.cfg.LineH;
  if (d.y() + minEspacio > lineaCorte(r) && !d.tieneError()) d.agregarPagina();
  return colW;
}

}  // namespace

std::vector<std::string> filtrarColsOcultas(const std::vector<std::string>& cols) {
  std::vector<std::string> visibles;
  for (const auto& c : cols)
    if (!columnaOculta(c)) visibles.push_back(c);
  return visibles;
}

void imprimirSinRegistros(Reporte& r) {
  r.pdf.fijarFuente(r.cfg.FontName, EstiloFuente::cursiva, r.cfg.FontSize);
  r.pdf.celda(0, 6, "Sin registros.", Avance::siguienteLinea, Alineacion::izquierda);
}

void tituloDeTabla(Reporte& r, const std::string& titulo) {
  r.pdf.fijarFuente(r.cfg.FontName, EstiloFuente::negrita, r.cfg.FontSize);
  r.pdf.celda(0, 2, titulo, Avance::siguienteLinea, Alineacion::izquierda);
}

TablaPorFilas empezarTabla(Reporte& r, const std::vector<std::string>& cols) {
  TablaPorFilas t;
  t.r = &r;
  t.visibles = filtrarColsOcultas(cols);
  t.celdas.reserve(t.visibles.size());
  return t;
}

void agregarFilaTabla(TablaPorFilas& t, const Fila& fila) {
  if (t.filas++ == 0) {
    t.colW = abrirTabla(*t.r, t.visibles.size());
    drawHeaderRow(*t.r, t.visibles, t.colW);
  }
  t.celdas.clear();
  for (const auto& c : t.visibles) t.celdas.push_back(celdaDe(fila, c));
  drawDataRow(*t.r, t.celdas, t.colW, t.visibles);
}

void terminarTabla(TablaPorFilas& t) {
  if (t.filas == 0)
    imprimirSinRegistros(*t.r);
  else
    t.r->pdf.nuevaLinea(2);
}

void crearTablaPdf(Reporte& r, const std::vector<std::string>& cols,
                   const std::vector<Fila>& rows) {
  TablaPorFilas t = empezarTabla(r, cols);
  for (const Fila& f : rows) agregarFilaTabla(t, f);
  terminarTabla(t);
}

void crearTablaPdfDeRefs(Reporte& r, const std::vector<std::string>& cols,
                         const std::vector<const Fila*>& rows) {
  TablaPorFilas t = empezarTabla(r, cols);
  for (const Fila* f : rows) agregarFilaTabla(t, *f);
  terminarTabla(t);
}

void drawTable(Reporte& r, const std::vector<std::vector<std::string>>& data) {
  if (data.empty()) return;
  double colW = abrirTabla(r, data[0].size());
  drawHeaderRow(r, data[0], colW);
  for (std::size_t i = 1; i < data.size(); ++i) drawDataRow(r, data[i], colW, data[0]);
  r.pdf.nuevaLinea(2);
}

void drawHeaderRow(Reporte& r, const std::vector<std::string>& headers, double colW) {
  Documento& d = r.pdf;
  d.fijarFuente(r.cfg.FontName, EstiloFuente::negrita, r.cfg.FontSize);
  d.fijarAnchoLinea(kAnchoBorde);
  d.fijarColorDibujo(kGrisBorde, kGrisBorde, kGrisBorde);
  dibujarEncabezado(r, splitCells(d, headers, colW, r.cfg.CellPadding), colW);
}

void drawDataRow(Reporte& r, const std::vector<std::string>& row, double colW,
                 const std::vector<std::string>& headers) {
  Documento& d = r.pdf;
  d.fijarAnchoLinea(kAnchoBorde);
  d.fijarColorDibujo(kGrisBorde, kGrisBorde, kGrisBorde);
  double pad = r.cfg.CellPadding;
  LineasCeldas split = row.size() > headers.size()
                           ? splitCells(d, unirCeldasDeMas(row, headers.size()), colW, pad)
                           : splitCells(d, row, colW, pad);
  dibujarEnBloques(r, split, colW, &headers);
}

LineasCeldas splitCells(Documento& pdf, const std::vector<std::string>& row, double colW,
                        double pad) {
  double usableW = colW - 2 * pad;
  if (usableW <= 0) usableW = 1;
  LineasCeldas split;
  split.reserve(row.size());
  for (const auto& texto : row) {
    if (texto.empty()) {
      split.push_back({std::string()});
      continue;
    }
    std::vector<std::string> lineas = pdf.dividirTexto(texto, usableW);
    if (lineas.empty()) lineas.emplace_back();
    split.push_back(std::move(lineas));
  }
  return split;
}

double maxHeight(const LineasCeldas& split, double lineH) {
  return lineH * std::max(1, maxLinesCount(split));
}

int maxLinesCount(const LineasCeldas& split) {
  std::size_t m = 0;
  for (const auto& c : split) m = std::max(m, c.size());
  return static_cast<int>(m);
}

#include "reportes/parrafos.h"

#include "reportes/tabla.h"
#include "util/formato.h"

namespace {

const std::size_t kLimiteParrafos = 50;
const std::size_t kLimiteRegistro = 65;
const double kAnchoEtiqueta = 55;
const double kAltoCampo = 5;

// Encabezado del bloque con su regla gris debajo; deja la posición 2 mm más abajo.
void encabezadoBloque(Reporte& r, const std::string& titulo) {
  Documento& d = r.pdf;
  d.fijarFuente(r.cfg.FontName, EstiloFuente::negrita, r.cfg.FontSize + 1);
  d.celda(0, 7, titulo, Avance::siguienteLinea, Alineacion::izquierda);
  d.fijarAnchoLinea(0.1);
  d.fijarColorDibujo(160, 160, 160);
  d.linea(r.cfg.MarginLeft, d.y(), r.pageW - r.cfg.MarginRight, d.y());
  d.nuevaLinea(2);
}

bool esLargo(const std::string& valor, std::size_t limite) {
  return valor.find_first_of("\n\r") != std::string::npos || valor.size() > limite;
}

// Etiqueta en negrita (en su línea si el campo es largo, en 55 mm si es corto) y valor.
void imprimirCampo(Reporte& r, const std::string& col, const std::string& valor,
                   std::size_t limite) {
  Documento& d = r.pdf;
  d.fijarFuente(r.cfg.FontName, EstiloFuente::negrita, r.cfg.FontSize);
  if (esLargo(valor, limite))
    d.celda(0, kAltoCampo, col + ":", Avance::siguienteLinea, Alineacion::izquierda);
  else
    d.celda(kAnchoEtiqueta, kAltoCampo, col + ":", Avance::derecha, Alineacion::izquierda);
  d.fijarFuente(r.cfg.FontName, EstiloFuente::regular, r.cfg.FontSize);
  d.multiCelda(0, kAltoCampo, valor, Alineacion::izquierda);
}

// Las líneas no vacías de val partidas en celdas por tabuladores; la primera es el encabezado.
std::vector<std::vector<std::string>> filasTablaInline(const std::string& val) {
  std::vector<std::vector<std::string>> data;
  std::size_t ini = 0;
  while (ini <= val.size()) {
    std::size_t fin = val.find('\n', ini);
    if (fin == std::string::npos) fin = val.size();
    std::string linea = val.substr(ini, fin - ini);
    ini = fin + 1;
    // Un fin de línea CRLF no deja un retorno de carro dentro de la última celda.
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (linea.empty()) continue;
    std::vector<std::string> celdas;
    std::size_t c = 0;
    while (true) {
      std::size_t tab = linea.find('\t', c);
      celdas.push_back(linea.substr(c, tab == std::string::npos ? std::string::npos : tab - c));
      if (tab == std::string::npos) break;
      c = tab + 1;
    }
    data.push_back(std::move(celdas));
  }
  return data;
}

}  // namespace

void crearParrafosPdf(Reporte& r, const std::string& etiqueta, const std::vector<std::string>& cols,
                      const std::vector<Fila>& rows) {
  Documento& d = r.pdf;
  if (rows.empty()) {
    imprimirSinRegistros(r);
    return;
  }
  std::vector<std::string> visibles = filtrarColsOcultas(cols);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string titulo =
        rows.size() == 1 ? etiqueta : formatear("%s #%zu", etiqueta.c_str(), i + 1);
    encabezadoBloque(r, titulo);
    for (const auto& col : visibles) {
      const std::string& valor = celdaDe(rows[i], col);
      if (!valor.empty()) imprimirCampo(r, col, valor, kLimiteParrafos);
    }
    d.nuevaLinea(5);
  }
}

void renderizarRegistro(Reporte& r, const std::string& etiqueta,
                        const std::vector<std::string>& cols, const Fila& row) {
  Documento& d = r.pdf;
  double minEspacio = 4 * r.cfg.LineH + 9;
  if (d.y() + minEspacio > lineaCorte(r) && !d.tieneError()) d.agregarPagina();
  encabezadoBloque(r, etiqueta);
  for (const auto& col : filtrarColsOcultas(cols)) {
    const std::string& valor = celdaDe(row, col);
    if (valor.empty()) continue;
    // Solo un valor con encabezado y al menos una fila es tabla; si no, es un campo más.
    std::vector<std::vector<std::string>> tabla;
    if (valor.find('\t') != std::string::npos) tabla = filasTablaInline(valor);
    if (tabla.size() >= 2) {
      d.fijarFuente(r.cfg.FontName, EstiloFuente::negrita, r.cfg.FontSize);
      d.celda(0, kAltoCampo, col + ":", Avance::siguienteLinea, Alineacion::izquierda);
      drawTable(r, tabla);
    } else {
      imprimirCampo(r, col, valor, kLimiteRegistro);
    }
  }
  d.nuevaLinea(3);
}

void renderizarTablaInline(Reporte& r, const std::string& val) {
  std::vector<std::vector<std::string>> data = filasTablaInline(val);
  if (data.size() < 2) return;
  drawTable(r, data);
}

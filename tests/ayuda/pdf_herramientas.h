// Ayudas de prueba para PDF: palabras con posición (pdftotext -bbox), texto y revisiones
// con programas ajenos (qpdf, pdffonts).
#pragma once

#include <string>
#include <vector>

#include "reportes/reporte.h"

// Una palabra de pdftotext -bbox, con su caja en mm desde la esquina superior izquierda.
struct PalabraPDF {
  int pagina = 0;  // desde 1
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string texto;
};

// Las palabras del PDF en orden de lectura.
std::vector<PalabraPDF> palabrasPDF(const std::string& ruta);

// Primera palabra con ese texto (en la página dada, 0: cualquiera); falla la prueba si no hay.
PalabraPDF buscarPalabra(const std::vector<PalabraPDF>& ps, const std::string& texto,
                         int pagina = 0);

// Línea base en mm de una palabra en Liberation Serif de tamPt puntos.
double lineaBase(const PalabraPDF& p, double tamPt);

// Línea base esperada de una celda con borde superior y, alto h, fuente de tamPt puntos.
double baseEsperada(double y, double h, double tamPt);

// Texto del PDF (pdftotext -raw, UTF-8).
std::string textoPDF(const std::string& ruta);

// Texto del PDF conservando la disposición (pdftotext -layout, UTF-8): las celdas de una fila
// quedan en una línea.
std::string textoPDFLayout(const std::string& ruta);

// Falla la prueba si qpdf --check no acepta el PDF.
void revisarConQpdf(const std::string& ruta);

// Número de páginas según qpdf.
int paginasPDF(const std::string& ruta);

// Contenido de las páginas sin comprimir (qpdf --qdf), para buscar operadores.
std::string contenidoPDF(const std::string& ruta);

// Configuración con las fuentes del árbol fuente.
ConfigPDF configPrueba();

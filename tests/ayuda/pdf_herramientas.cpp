/*
 * Runs pdftotext and qpdf on a PDF and turns their output into words, text, page counts or raw
 * content. An exit code other than 0 marks the test as failed but does not stop it, so the
 * functions still return whatever was obtained. Positions arrive in points and leave in
 * millimetres, and the two baseline functions let a test compare where a word is with where its
 * cell should put it.
 */
#include "ayuda/pdf_herramientas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "ayuda/proceso.h"

namespace {
const double kMmPorPt = 25.4 / 72;
// Descent below the baseline as a fraction of the font size.
const double kDescensoLiberation = 443.0 / 2048;

std::string desescapar(std::string s) {
  const std::pair<const char*, const char*> ents[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  // The ampersand goes last: "&amp;lt;" must end as "&lt;", and replacing it earlier would turn it
  // into "<".
  for (auto [e, c] : ents) {
    for (std::size_t p = s.find(e); p != std::string::npos; p = s.find(e, p + 1))
      s.replace(p, std::strlen(e), c);
  }
  return s;
}

// Salida de pdftotext con el modo dado ("-raw", "-layout").
std::string pdftotext(const std::string& modo, const std::string& ruta) {
  SalidaProceso s = ejecutar("/usr/bin/pdftotext", {modo, "-enc", "UTF-8", ruta, "-"}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  return s.salida;
}

}  // namespace

std::vector<PalabraPDF> palabrasPDF(const std::string& ruta) {
  SalidaProceso s = ejecutar("/usr/bin/pdftotext", {"-bbox", ruta, "-"}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  std::vector<PalabraPDF> ps;
  int pagina = 0;
  std::size_t ini = 0;
  while (ini < s.salida.size()) {
    std::size_t fin = s.salida.find('\n', ini);
    if (fin == std::string::npos) fin = s.salida.size();
    std::string linea = s.salida.substr(ini, fin - ini);
    ini = fin + 1;
    // Words carry no page number of their own, so they take the number of page tags seen so far.
    if (linea.find("<page ") != std::string::npos) ++pagina;
    double x0, y0, x1, y1;
    int n = 0;
    // The return value does not count %n, so 4 alone does not prove that the closing quote and
    // bracket matched. n stays 0 unless the whole pattern did, and then it marks where the word's
    // text begins.
    if (std::sscanf(linea.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n",
                    &x0, &y0, &x1, &y1, &n) == 4 &&
        n > 0) {
      std::size_t cierre = linea.rfind("</word>");
      std::string texto =
          linea.substr(static_cast<std::size_t>(n), cierre - static_cast<std::size_t>(n));
      ps.push_back(
          {pagina, x0 * kMmPorPt, y0 * kMmPorPt, x1 * kMmPorPt, y1 * kMmPorPt, desescapar(texto)});
    }
  }
  return ps;
}

PalabraPDF buscarPalabra(const std::vector<PalabraPDF>& ps, const std::string& texto, int pagina) {
  for (const auto& p : ps)
    if (p.texto == texto && (pagina == 0 || p.pagina == pagina)) return p;
  ADD_FAILURE() << "no está la palabra " << texto << " (página " << pagina << ")";
  // The failure does not end the test, so the caller goes on with a word on page 0 with all its
  // coordinates at zero.
  return {};
}

double lineaBase(const PalabraPDF& p, double tamPt) {
  return p.yMax - kDescensoLiberation * tamPt * kMmPorPt;
}

// The baseline lies 0.3 of the font size below the middle of the cell. With y = 10, h = 6 and 10
// points, it is 13 + 1.06 = 14.06 mm.
double baseEsperada(double y, double h, double tamPt) {
  return y + h / 2 + 0.3 * tamPt * kMmPorPt;
}

std::string textoPDF(const std::string& ruta) {
  return pdftotext("-raw", ruta);
}

std::string textoPDFLayout(const std::string& ruta) {
  return pdftotext("-layout", ruta);
}

void revisarConQpdf(const std::string& ruta) {
  SalidaProceso s = ejecutar("/usr/bin/qpdf", {"--check", ruta}, ".");
  EXPECT_EQ(s.codigo, 0) << ruta << "\n" << s.salida << s.error;
}

int paginasPDF(const std::string& ruta) {
  SalidaProceso s = ejecutar("/usr/bin/qpdf", {"--show-npages", ruta}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  return std::atoi(s.salida.c_str());
}

std::string contenidoPDF(const std::string& ruta) {
  SalidaProceso s =
      ejecutar("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", ruta, "-"}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  return s.salida;
}

ConfigPDF configPrueba() {
  ConfigPDF cfg;
  cfg.FontDir = dirFuente();
  return cfg;
}

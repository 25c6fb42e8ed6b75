// Documento PDF: medidas de página y fuentes por familia y estilo.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ayuda/corrida_exportar.h"
#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "pdf/documento.h"

namespace {

// Exercises Documento from the outside: page measures, choice of font by family and style, and
// what a move does to pages and temporaries. Most results are judged on the saved file, read back
// with external PDF tools, while font selection and error messages are checked on the object
// itself. Small helpers build a letter-size document in millimetres, or one with three sheets and
// a destination already set. Files go into a temporary folder, whose listing also shows which
// temporaries are alive.
const char* const kRegular = "assets/LiberationSerif-Regular.ttf";
const char* const kNegrita = "assets/LiberationSerif-Bold.ttf";
const char* const kCursiva = "assets/LiberationSerif-Italic.ttf";
const char* const kNegritaCursiva = "assets/LiberationSerif-BoldItalic.ttf";

Documento documentoCarta() {
  return Documento(OrientacionPagina::vertical, kMilimetro, kCarta, dirFuente());
}

// Ancho y alto de la primera página según pdfinfo, en puntos.
std::pair<double, double> tamanoSegunPdfinfo(const std::string& ruta) {
  SalidaProceso s = ejecutar("/usr/bin/pdfinfo", {ruta}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  std::size_t p = s.salida.find("Page size:");
  EXPECT_NE(p, std::string::npos) << s.salida;
  double w = 0, h = 0;
  // EXPECT does not stop the function, so the position is tested again before it is used. If the
  // label is missing both sizes stay at 0 and the caller's comparisons fail.
  if (p != std::string::npos) std::sscanf(s.salida.c_str() + p, "Page size: %lf x %lf", &w, &h);
  return {w, h};
}

}  // namespace

// Runs eight combinations of paper, orientation and unit, comparing the measures the document
// reports in its own unit with the points that pdfinfo reads from the saved page.
TEST(DocumentoMedidas, TamanoOrientacionYUnidadDanLaPaginaYSusMedidas) {
  CarpetaTemporal tmp;
  struct Caso {
    const char* nombre;
    TamanoPagina tamano;
    OrientacionPagina orientacion;
    UnidadMedida unidad;
    double ancho, alto;      // en la unidad
    double anchoPt, altoPt;  // del papel, según pdfinfo
  } casos[] = {
      {"carta", kCarta, OrientacionPagina::vertical, kMilimetro, 215.9, 279.4, 612, 792},
      {"carta horizontal", kCarta, OrientacionPagina::horizontal, kPulgada, 11, 8.5, 792, 612},
      {"legal", kLegal, OrientacionPagina::vertical, kPunto, 612, 1008, 612, 1008},
      {"tabloide", kTabloide, OrientacionPagina::horizontal, kPulgada, 17, 11, 1224, 792},
      {"A3", kA3, OrientacionPagina::vertical, kCentimetro, 29.7, 42.0, 841.89, 1190.55},
      {"A4 horizontal", kA4, OrientacionPagina::horizontal, kMilimetro, 297, 210, 841.89, 595.28},
      {"A5", kA5, OrientacionPagina::vertical, kCentimetro, 14.85, 21.0, 420.94, 595.28},
      {"A6", kA6, OrientacionPagina::vertical, kMilimetro, 105, 148.5, 297.64, 420.94},
  };
  for (const Caso& c : casos) {
    Documento d(c.orientacion, c.unidad, c.tamano, dirFuente());
    // Las medidas en milímetros del papel A redondean a décimas; las demás son exactas.
    EXPECT_NEAR(d.anchoPagina(), c.ancho, 0.01) << c.nombre;
    EXPECT_NEAR(d.altoPagina(), c.alto, 0.01) << c.nombre;
    // Margen de 1 cm, su décima en las celdas y una línea de 0.2 mm en cualquier unidad.
    EXPECT_NEAR(d.margenIzq() * c.unidad.puntos, 28.35, 1e-9) << c.nombre;
    // Multiplying by the points per unit cancels the unit, so the same figures hold for all the
    // cases. One centimetre is really about 28.3465 points, and the narrow tolerance pins the
    // rounded 28.35 and its tenth.
    EXPECT_NEAR(d.margenCelda() * c.unidad.puntos, 2.835, 1e-9) << c.nombre;
    EXPECT_NEAR(d.anchoLinea() * c.unidad.puntos, 0.567, 1e-9) << c.nombre;
    d.agregarPagina();
    const std::string ruta = tmp.en(std::string(c.nombre) + ".pdf");
    // Stops here on failure, since pdfinfo would have no file to measure.
    ASSERT_TRUE(d.guardar(ruta, 0644).ok()) << c.nombre;
    auto [w, h] = tamanoSegunPdfinfo(ruta);
    // Half a hundredth of a point is enough to tell 841.89 from 841.88, so the page size must be
    // right to two decimals.
    EXPECT_NEAR(w, c.anchoPt, 0.005) << c.nombre;
    EXPECT_NEAR(h, c.altoPt, 0.005) << c.nombre;
  }
}

TEST(DocumentoFuentes, CadaEstiloSeleccionaLaFuenteRegistradaConEse) {
  Documento d = documentoCarta();
  // Registradas en otro orden que el de la enumeración: el índice es el del registro.
  struct Caso {
    EstiloFuente estilo;
    const char* archivo;
  } casos[] = {{EstiloFuente::negritaCursiva, kNegritaCursiva},
               {EstiloFuente::regular, kRegular},
               {EstiloFuente::cursiva, kCursiva},
               {EstiloFuente::negrita, kNegrita}};
  for (const Caso& c : casos) d.registrarFuente("LiberationSerif", c.estilo, c.archivo);
  // Registering does not select: until the first fijarFuente the index is -1 and the style is
  // regular.
  EXPECT_EQ(d.fuente(), -1);
  EXPECT_EQ(d.estiloFuente(), EstiloFuente::regular);
  for (int i = 0; i < 4; ++i) {
    // The family is written in different case from its registration, so this also checks that
    // names match regardless of case.
    d.fijarFuente("liberationSERIF", casos[i].estilo, 10);
    EXPECT_EQ(d.fuente(), i);
    EXPECT_EQ(d.estiloFuente(), casos[i].estilo);
  }
  // fijarFuente's result is not checked in the loop; a failed selection would be kept in the
  // document and show up here.
  EXPECT_FALSE(d.tieneError());
}

TEST(DocumentoFuentes, RegistrarOtraVezElMismoEstiloReemplazaSuArchivo) {
  CarpetaTemporal tmp;
  Documento d = documentoCarta();
  // The bold file goes in first under the regular style, so that if it survived the second
  // registration its name would appear in the pdffonts listing.
  d.registrarFuente("LiberationSerif", EstiloFuente::regular, kNegrita);
  d.registrarFuente("LiberationSerif", EstiloFuente::regular, kRegular);
  d.agregarPagina();
  d.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  // The second registration reuses the first one's place, so the index is still 0.
  EXPECT_EQ(d.fuente(), 0);
  d.celda(0, 5, "Reemplazada", Avance::siguienteLinea, Alineacion::izquierda);
  const std::string ruta = tmp.en("r.pdf");
  ASSERT_TRUE(d.guardar(ruta, 0644).ok());
  SalidaProceso fuentes = ejecutar("/usr/bin/pdffonts", {ruta}, ".");
  ASSERT_EQ(fuentes.codigo, 0);
  // The plus sign ends the subset prefix and the trailing blank ends the name, so
  // "LiberationSerif-Bold" would not match.
  EXPECT_NE(fuentes.salida.find("+LiberationSerif "), std::string::npos) << fuentes.salida;
  EXPECT_EQ(fuentes.salida.find("Bold"), std::string::npos) << fuentes.salida;
}

TEST(DocumentoFuentes, UnEstiloSinRegistrarDejaElErrorConSusLetras) {
  struct Caso {
    EstiloFuente estilo;
    std::string mensaje;
  } casos[] = {{EstiloFuente::negrita, "fuente no definida: LiberationSerif B"},
               {EstiloFuente::cursiva, "fuente no definida: LiberationSerif I"},
               {EstiloFuente::negritaCursiva, "fuente no definida: LiberationSerif BI"}};
  for (const Caso& c : casos) {
    Documento d = documentoCarta();
    d.registrarFuente("LiberationSerif", EstiloFuente::regular, kRegular);
    d.agregarPagina();
    d.fijarFuente("LiberationSerif", c.estilo, 10);
    // The error raised by fijarFuente is held in the document and comes out when the PDF is
    // generated.
    EXPECT_EQ(d.generarPDF().mensaje(), c.mensaje);
  }
  Documento otra = documentoCarta();
  otra.registrarFuente("LiberationSerif", EstiloFuente::negrita, kNegrita);
  otra.fijarFuente("Otra", EstiloFuente::regular, 10);
  // An unknown family gives the same message, and the regular style has no letters, so the text
  // ends in the blank after the name.
  EXPECT_EQ(otra.generarPDF().mensaje(), "fuente no definida: Otra ");
}

namespace {

// Un documento con destino en ruta y tres hojas "<nombre> n": las dos primeras ya están en su
// temporal.
Documento conTresHojas(const std::string& ruta, const std::string& nombre) {
  Documento d = documentoCarta();
  d.registrarFuente("LiberationSerif", EstiloFuente::regular, kRegular);
  // The destination is set before the first page, so finished pages can go to a temporary beside
  // it.
  d.fijarDestino(ruta, 0644);
  for (int i = 1; i <= 3; ++i) {
    // Starting a page finishes the previous one. The third has nothing after it, so it is still
    // open when the document is returned.
    d.agregarPagina();
    d.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
    d.celda(0, 5, nombre + " " + std::to_string(i), Avance::siguienteLinea, Alineacion::izquierda);
  }
  return d;
}

}  // namespace

TEST(DocumentoMovido, ConservaSusPaginasYSuTemporalYElDestinoPierdeLosSuyos) {
  CarpetaTemporal tmp;
  const std::string ruta = tmp.en("movido.pdf");
  // Held by pointer so that the moved-from document can be destroyed midway through the test,
  // while the new owner is still in use.
  auto origen = std::make_unique<Documento>(conTresHojas(ruta, "Hoja"));
  Documento movido = std::move(*origen);
  origen.reset();  // el documento de origen ya no tiene temporal que borrar
  std::vector<std::string> quedan = archivosBajo(tmp.ruta());
  ASSERT_EQ(quedan.size(), 1u);
  // rfind from position 0 works as a "starts with": the temporary is hidden and carries the
  // destination's name, followed by a suffix that is not checked.
  EXPECT_EQ(quedan[0].rfind(".movido.pdf.", 0), 0u) << quedan[0];

  // Al asignarle otro, el documento de destino borra su propio temporal.
  Documento otro = conTresHojas(tmp.en("otro.pdf"), "Otra");
  EXPECT_EQ(archivosBajo(tmp.ruta()).size(), 2u);
  otro = std::move(movido);
  // Same listing as before "otro" existed: its temporary is gone and the one that came with the
  // moved document keeps its name.
  EXPECT_EQ(archivosBajo(tmp.ruta()), quedan);

  // Lands on the third sheet, still open after two moves, and uses the font selected before them;
  // the expected text has "Final" under "Hoja 3".
  otro.celda(0, 5, "Final", Avance::siguienteLinea, Alineacion::izquierda);
  ASSERT_TRUE(otro.guardar(ruta, 0644).ok());
  // Saving leaves the finished file alone in the folder, with no temporary beside it.
  EXPECT_EQ(archivosBajo(tmp.ruta()), std::vector<std::string>{"movido.pdf"});
  revisarConQpdf(ruta);
  EXPECT_EQ(paginasPDF(ruta), 3);
  EXPECT_EQ(textoPDF(ruta), "Hoja 1\n\fHoja 2\n\fHoja 3\nFinal\n\f");
}

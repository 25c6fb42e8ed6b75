// Registros como párrafos: títulos, campos cortos y largos, tablas dentro de un valor y saltos.
#include <gtest/gtest.h>

#include <algorithm>

#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "reportes/parrafos.h"

namespace {

// Each call returns its own report with one page already open, so the layout starts at y = 24. The
// absolute baselines in the tests below (24, 33, 38, 43) depend on that start.
Reporte abrir() {
  Reporte r = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "", ""});
  r.pdf.agregarPagina();
  return r;
}

// EXPECT_TRUE records a failed write and still returns the path, since ASSERT macros only work in
// functions returning void. The name is fixed: a second save with the same tmp overwrites the
// first, so read one PDF before saving the next.
std::string guardar(Reporte& r, const CarpetaTemporal& tmp) {
  std::string ruta = tmp.en("p.pdf");
  Estado e = escribirReporte(r, ruta);
  EXPECT_TRUE(e.ok()) << e.mensaje();
  return ruta;
}

// n counts copies, not bytes: "é" takes two bytes in UTF-8, so 25 copies give 50 bytes. Zero or a
// negative n gives an empty string.
std::string repetir(const std::string& s, int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += s;
  return t;
}

}  // namespace

TEST(Parrafos, TitulosConYSinNumero) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  crearParrafosPdf(r, "Clínica", {"Nombre"}, {{{"Nombre", "Centro Ñandú"}}});
  // "_id" is listed as a column and has a value, yet must not reach the page. Titles are numbered
  // only when there are several records; the single one above stays plain "Clínica".
  crearParrafosPdf(
      r, "Médico", {"_id", "Nombre"},
      {{{"_id", "OCULTO"}, {"Nombre", "Ana"}}, {{"Nombre", "Luis"}}, {{"Nombre", "Sofía"}}});
  crearParrafosPdf(r, "Paciente", {"Nombre"}, {});
  std::string texto = textoPDF(guardar(r, tmp));
  for (const char* t :
       {"Clínica\nNombre: Centro Ñandú\n", "Médico #1\nNombre: Ana\n", "Médico #2\nNombre: Luis\n",
        "Médico #3\nNombre: Sofía\n", "Sin registros.\n"})
    EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
  EXPECT_EQ(texto.find("OCULTO"), std::string::npos);
  // An empty list prints "Sin registros." alone, without the section title.
  EXPECT_EQ(texto.find("Paciente"), std::string::npos);
}

// Length is measured in bytes, and the limit itself still counts as short. A line break or
// carriage return forces the long layout whatever the length: "a\nb" takes 5 for the label plus
// two lines of 5, while "a\rb" takes 5 plus a single line.
TEST(Parrafos, CamposCortosYLargosSegunElUmbralEnBytes) {
  // Alto de un campo de una línea de valor: corto 5 (etiqueta y valor en la misma línea),
  // largo 10 (etiqueta en su línea).
  struct Caso {
    std::string nombre, valor;
    bool registro;  // renderizarRegistro (umbral 65) o crearParrafosPdf (umbral 50)
    double alto;
  } casos[] = {
      {"50 bytes", std::string(50, 'x'), false, 5},
      {"51 bytes", std::string(51, 'x'), false, 10},
      {"25 acentos = 50 bytes", repetir("é", 25), false, 5},
      {"25 acentos y una letra", repetir("é", 25) + "x", false, 10},
      {"65 bytes", std::string(65, 'x'), true, 5},
      {"66 bytes", std::string(66, 'x'), true, 10},
      {"salto de línea corto", "a\nb", false, 15},
      {"retorno de carro", "a\rb", true, 10},
      {"vacío", "", false, 0},
  };
  for (const auto& c : casos) {
    Reporte r = abrir();
    double y0 = r.pdf.y();
    if (c.registro) {
      renderizarRegistro(r, "Nota", {"Campo"}, {{"Campo", c.valor}});
      // Title 7, gap 2, the field, then a closing gap of 3; crearParrafosPdf closes with 5
      // instead. So 65 bytes here advance 7 + 2 + 5 + 3 = 17, and 51 bytes in the other branch 7 +
      // 2 + 10 + 5 = 24.
      EXPECT_NEAR(r.pdf.y() - y0, 7 + 2 + c.alto + 3, 1e-9) << c.nombre;
    } else {
      crearParrafosPdf(r, "Nota", {"Campo"}, {{{"Campo", c.valor}}});
      EXPECT_NEAR(r.pdf.y() - y0, 7 + 2 + c.alto + 5, 1e-9) << c.nombre;
    }
    // Both functions must leave x at the left margin and the pen at 0.1 and grey 160, so whatever
    // is drawn next starts from a known state.
    EXPECT_NEAR(r.pdf.x(), 15, 1e-9);
    EXPECT_DOUBLE_EQ(r.pdf.anchoLinea(), 0.1);
    EXPECT_EQ(r.pdf.colorDibujo(), (ColorRGB{160, 160, 160}));
  }
}

TEST(Parrafos, PosicionDeEtiquetasYValores) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  // The second value has 71 bytes, over the limit of 50, so its label gets its own line. Tops run
  // 24 for the title, 24 + 7 + 2 = 33 for the short field, 38 for the long label and 43 for its
  // value.
  crearParrafosPdf(r, "Paciente", {"Corto", "Largo"},
                   {{{"Corto", "valorcorto"}, {"Largo", std::string(60, 'y') + " valorlargo"}}});
  auto ps = palabrasPDF(guardar(r, tmp));
  PalabraPDF titulo = buscarPalabra(ps, "Paciente");
  EXPECT_NEAR(lineaBase(titulo, 11), baseEsperada(24, 7, 11), 0.05);
  PalabraPDF corto = buscarPalabra(ps, "valorcorto");
  // Short values start after a 55 mm label column; long ones go back to the margin. The 1.000125
  // is the inset of text inside its cell.
  EXPECT_NEAR(corto.xMin, 15 + 55 + 1.000125, 0.05);
  EXPECT_NEAR(lineaBase(corto, 10), baseEsperada(33, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Largo:"), 10), baseEsperada(38, 5, 10), 0.05);
  PalabraPDF largo = buscarPalabra(ps, std::string(60, 'y'));
  EXPECT_NEAR(largo.xMin, 15 + 1.000125, 0.05);
  EXPECT_NEAR(lineaBase(largo, 10), baseEsperada(43, 5, 10), 0.05);
}

// An empty text still takes one line, "\r\n" counts as one break, and trailing breaks add nothing:
// "a\n\nb\n\n\n" is a, a blank line and b. The 400 x fill three lines of 104 and leave 88 for a
// fourth.
TEST(Parrafos, MultiCeldaCortaEnEspaciosYRespetaSaltos) {
  struct Caso {
    std::string texto;
    int lineas;
  } casos[] = {
      {"una línea", 1},
      {"", 1},
      {"a\r\nb", 2},
      {"a\n\nb\n\n\n", 3},
      {std::string(400, 'x'), 4},  // sin espacios: 104 x por línea en 183.9 mm
      {repetir("palabra ", 40), 3},
  };
  for (const auto& c : casos) {
    Reporte r = abrir();
    // Line counts depend on glyph widths, so font and size must be set before measuring.
    r.pdf.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
    double y0 = r.pdf.y();
    r.pdf.multiCelda(0, 5, c.texto, Alineacion::izquierda);
    EXPECT_NEAR(r.pdf.y() - y0, 5 * c.lineas, 1e-9) << c.texto;
  }
}

TEST(Parrafos, ValorConTabuladoresEsTablaSoloEnRegistro) {
  CarpetaTemporal tmp;
  std::string valor =
      "Fecha\tDescripción\tArchivo\n2024-01-02\tRadiografía\trx.png\n2024-02-03\tEcografía\teco."
      "pdf";
  Reporte reg = abrir();
  double y0 = reg.pdf.y();
  renderizarRegistro(reg, "Documentos", {"Adjuntos"}, {{"Adjuntos", valor}});
  // encabezado 7 + 2, etiqueta 5, hueco 2, tres filas de 5, hueco 2, espacio 3.
  EXPECT_NEAR(reg.pdf.y() - y0, 7 + 2 + 5 + 2 + 15 + 2 + 3, 1e-9);
  auto ps = palabrasPDF(guardar(reg, tmp));
  PalabraPDF desc = buscarPalabra(ps, "Descripción");
  // Three equal columns share 185.9 mm, so the second starts at 15 + 61.97; text sits 1 mm plus
  // the cell inset further in.
  EXPECT_NEAR(desc.xMin, 15 + 185.9 / 3 + 1 + 1.000125, 0.05);
  EXPECT_NEAR(lineaBase(desc, 10), baseEsperada(y0 + 7 + 2 + 5 + 2, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "eco.pdf"), 10),
              baseEsperada(y0 + 7 + 2 + 5 + 2 + 10, 5, 10), 0.05);

  Reporte par = abrir();
  y0 = par.pdf.y();
  // The same value is plain text here: a label line and three lines of 5, without the 2 mm gaps
  // around a table.
  crearParrafosPdf(par, "Documentos", {"Adjuntos"}, {{{"Adjuntos", valor}}});
  EXPECT_NEAR(par.pdf.y() - y0, 7 + 2 + 5 + 15 + 5, 1e-9);

  Reporte una = abrir();
  // With a single non-blank line nothing is drawn and y does not move. In the next call the blank
  // line and the "\r" are dropped, leaving two rows, and "x" gets a full row despite having one
  // cell.
  renderizarTablaInline(una, "solo\tuna\n\n");
  EXPECT_NEAR(una.pdf.y(), 24, 1e-9);
  renderizarTablaInline(una, "A\tB\r\n\nx\r\n");
  EXPECT_NEAR(una.pdf.y(), 24 + 2 + 5 + 5 + 2, 1e-9);
}

TEST(Parrafos, ValorConTabuladorDeUnaSolaLineaSeImprimeComoCampo) {
  // Sin una segunda línea no hay tabla: el valor sale como cualquier otro campo, no se pierde.
  struct Caso {
    std::string valor;
    double alto;  // del campo: corto 5 (etiqueta y valor en un renglón), largo 10
    std::vector<std::string> palabras;
  } casos[] = {
      {"MARCAB\tdolor abdominal", 5, {"MARCAB", "dolor", "abdominal"}},
      {"MARCAB\tdolor abdominal\n", 10, {"MARCAB", "dolor", "abdominal"}},
      {"solo\tuna\n\n", 10, {"solo", "una"}},
      {"\n\tsolo celda\r\n", 15, {"solo", "celda"}},  // la línea vacía del inicio se imprime
  };
  for (const auto& c : casos) {
    CarpetaTemporal tmp;
    Reporte r = abrir();
    double y0 = r.pdf.y();
    renderizarRegistro(r, "Receta #7", {"Medicamento"}, {{"Medicamento", c.valor}});
    EXPECT_NEAR(r.pdf.y() - y0, 7 + 2 + c.alto + 3, 1e-9) << c.valor;
    std::string texto = textoPDF(guardar(r, tmp));
    EXPECT_NE(texto.find("Medicamento:"), std::string::npos) << c.valor << "\n" << texto;
    for (const std::string& p : c.palabras)
      EXPECT_NE(texto.find(p), std::string::npos) << c.valor << ": " << p << "\n" << texto;
  }
}

// A record needs 29 mm free above the limit at 259.4, and an exact fit counts: at 230.4 it stays,
// at 230.5 it moves to page 2. crearParrafosPdf makes no such reservation, so a title at 250 stays
// on page 1.
TEST(Parrafos, ReservaDeEspacioAntesDeUnRegistro) {
  struct Caso {
    double y;
    bool registro;
    int pagina;
  } casos[] = {{259.4 - 29, true, 1}, {259.4 - 28.9, true, 2}, {250, false, 1}};
  for (const auto& c : casos) {
    Reporte r = abrir();
    r.pdf.fijarXY(15, c.y);
    if (c.registro)
      renderizarRegistro(r, "Receta #1", {"Texto"}, {{"Texto", "x"}});
    else
      crearParrafosPdf(r, "Clínica", {}, {{}});  // el título puede quedar al pie
    EXPECT_EQ(r.pdf.pagina(), c.pagina) << c.y;
  }
}

TEST(Parrafos, ValorLargoSigueEnLaPaginaSiguienteConLaMismaSangria) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  r.pdf.fijarXY(15, 240);
  std::string valor;
  for (int i = 1; i <= 8; ++i) valor += "renglon" + std::to_string(i) + "\n";
  // From 240 the 29 mm reservation would reach 269, so the whole record moves to page 2: title at
  // 24, label at 33, first line at 38.
  renderizarRegistro(r, "Nota", {"Texto"}, {{"Texto", valor}});  // 4 renglones por página
  EXPECT_EQ(r.pdf.pagina(), 2);
  auto ps = palabrasPDF(guardar(r, tmp));
  PalabraPDF primero = buscarPalabra(ps, "renglon1", 2);
  EXPECT_NEAR(lineaBase(primero, 10), baseEsperada(24 + 9 + 5, 5, 10), 0.05);

  // Un campo corto (50 bytes) que envuelve: su segundo renglón pasa a la página siguiente
  // con la sangría de 55 mm.
  Reporte corto = abrir();
  corto.pdf.fijarXY(15, 245);  // el valor empieza en 254
  crearParrafosPdf(corto, "Nota", {"Texto"}, {{{"Texto", std::string(50, 'W')}}});
  EXPECT_EQ(corto.pdf.pagina(), 2);
  // This replaces both the saved file and ps, so checks on the first report must come before it.
  ps = palabrasPDF(guardar(corto, tmp));
  PalabraPDF segunda;
  // rfind with position 0 is a prefix test. The loop keeps the last match on page 2, and the
  // ASSERT below stops the test if none was found.
  for (const auto& p : ps)
    if (p.pagina == 2 && p.texto.rfind("WW", 0) == 0) segunda = p;
  ASSERT_EQ(segunda.pagina, 2);
  EXPECT_EQ(segunda.texto.find_first_not_of('W'), std::string::npos) << segunda.texto;
  EXPECT_NEAR(lineaBase(segunda, 10), baseEsperada(24, 5, 10), 0.05);
  double xMinima = segunda.xMin;
  EXPECT_NEAR(xMinima, 15 + 55 + 1.000125, 0.05);  // sangría de 55 mm tras el salto
}

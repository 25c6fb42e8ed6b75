// Tablas de cuadrícula: columnas visibles, división en líneas, altos de fila y cortes de página.
#include <gtest/gtest.h>

#include <algorithm>

#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "reportes/parrafos.h"
#include "reportes/tabla.h"

namespace {

// The layout tests count on the state this leaves: page 1 open with y at 24 mm, and regular 10 pt
// Liberation Serif as the current font. The expected glyph widths, line counts and baselines all
// depend on that font and size.
Reporte abrir() {
  Reporte r = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "", ""});
  r.pdf.agregarPagina();
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  return r;
}

// Uses EXPECT because ASSERT needs a function that returns void. A failed write is recorded with
// its message and the path is still returned, so the caller must keep tmp alive while it reads the
// file.
std::string guardar(Reporte& r, const CarpetaTemporal& tmp) {
  std::string ruta = tmp.en("t.pdf");
  Estado e = escribirReporte(r, ruta);
  EXPECT_TRUE(e.ok()) << e.mensaje();
  return ruta;
}

// Ancho de celda cuyo límite de división es n milésimas del tamaño de 10 pt.
double anchoParaMilesimas(int n) {
  // Adds the padding of both sides to the text width. The half thousandth taken off makes the
  // result depend on rounding up: for n = 2000 the text gets 1999.5 thousandths, yet four ñ of 500
  // are expected to fit.
  return 2 * 1.000125 + (n - 0.5) * (10 * 25.4 / 72) / 1000;
}

// Cuenta los rectángulos de alto h mm en el contenido sin comprimir.
int rectangulosDeAlto(const std::string& contenido, double h) {
  char buf[32];
  // Heights are written in points and negative, since the rectangle is drawn downwards from its
  // top edge: 5 mm gives " -14.17 re S". The text must match to two decimals, so h has to be the
  // exact height of the row or row fragment.
  std::snprintf(buf, sizeof buf, " %.2f re S", -h * 72 / 25.4);
  int n = 0;
  for (std::size_t p = contenido.find(buf); p != std::string::npos; p = contenido.find(buf, p + 1))
    ++n;
  return n;
}

// Usable width of the page, 215.9 - 2 * 15 = 185.9 mm, shared by two columns: 92.95 mm each.
const double kColumna1de2 = 185.9 / 2;

}  // namespace

// A line may reach the limit but not pass it. Four a's take 1776 and a fifth would make 2220, so
// long words are cut every four; "aa aa" takes 888 + 250 + 888 = 2026, so it breaks at the blank,
// which is dropped. Inner empty lines are kept and trailing newlines add none. The no-break space
// and U+2003 break a line just like a plain blank.
TEST(DivisionTexto, CortaEnBlancosPorAnchoDeGlifos) {
  // Liberation Serif: a = 444, b = 500, espacio = 250 milésimas; límite 2000.
  struct Caso {
    std::string texto;
    std::vector<std::string> lineas;
  } casos[] = {
      {"", {}},
      {"aaaa", {"aaaa"}},
      {"aaaaaaaaaa", {"aaaa", "aaaa", "aa"}},
      {"aa aa aa", {"aa", "aa", "aa"}},
      {"aaa aaaaaaaaa", {"aaa", "aaaa", "aaaa", "a"}},
      {"ab\n\ncd\n\n", {"ab", "", "cd"}},
      {"aa\u00A0aaaaa", {"aa", "aaaa", "a"}},
      {"aa\u2003aaaa", {"aa", "aaaa"}},
      {"ñññññ", {"ññññ", "ñ"}},  // ñ = 500: cuatro llenan el límite
  };
  Reporte r = abrir();
  for (const auto& c : casos)
    EXPECT_EQ(r.pdf.dividirTexto(c.texto, anchoParaMilesimas(2000)), c.lineas) << c.texto;
}

TEST(DivisionTexto, CeldasVaciasYColumnasAngostas) {
  Reporte r = abrir();
  // dividirTexto returns no lines for an empty text, but splitCells must give such a cell one
  // empty line, so each cell has at least one line to draw.
  LineasCeldas s = splitCells(r.pdf, {"", "uno dos", "\n"}, 100, 1);
  EXPECT_EQ(s, (LineasCeldas{{""}, {"uno dos"}, {""}}));
  // Más angosta que dos rellenos: se mide como 1 mm, un carácter por línea; el blanco que
  // desborda termina una línea vacía y se descarta.
  LineasCeldas angosta = splitCells(r.pdf, {"abc de"}, 1.5, 1);
  EXPECT_EQ(angosta, (LineasCeldas{{"a", "b", "c", "", "d", "e"}}));
  EXPECT_EQ(maxLinesCount(angosta), 6);
  EXPECT_EQ(maxLinesCount({}), 0);
  // A row without cells counts zero lines but still takes the height of one; otherwise the height
  // is the tallest cell's lines times the line height, 3 * 5 = 15 in the next check.
  EXPECT_DOUBLE_EQ(maxHeight({}, 5), 5);
  EXPECT_DOUBLE_EQ(maxHeight({{"a"}, {"a", "b", "c"}}, 5), 15);
}

TEST(TablaCuadricula, SinFilasSoloLineaSinRegistros) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  double y = r.pdf.y();
  crearTablaPdf(r, {"Nombre", "Edad"}, {});
  EXPECT_NEAR(r.pdf.y(), y + 6, 1e-9);
  // The italic of the message stays set after the call, so whatever is written next must choose
  // its own font.
  EXPECT_EQ(r.pdf.estiloFuente(), EstiloFuente::cursiva);
  std::string texto = textoPDF(guardar(r, tmp));
  EXPECT_NE(texto.find("Sin registros."), std::string::npos);
  EXPECT_EQ(texto.find("Nombre"), std::string::npos);
}

TEST(TablaCuadricula, ColumnasOcultasNoSeImprimenYLasVisiblesSeRepartenElAncho) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  EXPECT_EQ(filtrarColsOcultas({"_id", "Código", "_sort", "Nombre"}),
            (std::vector<std::string>{"Código", "Nombre"}));
  std::vector<std::string> cols = {"_id", "Uno", "Dos", "_oculta", "Tres", "Cuatro"};
  // The row has no value for "Cuatro", which must still get an empty box, and the values of the
  // hidden columns carry a mark that can be searched for in the text of the PDF.
  std::vector<Fila> filas = {
      {{"_id", "SECRETO1"}, {"Uno", "a1"}, {"Dos", "b1"}, {"_oculta", "SECRETO2"}, {"Tres", "c1"}},
  };
  crearTablaPdf(r, cols, filas);
  // Top margin 24, a gap of 2, header 5, data row 5 and a closing gap of 2: 38 mm.
  EXPECT_NEAR(r.pdf.y(), 24 + 2 + 5 + 5 + 2, 1e-9);
  std::string ruta = guardar(r, tmp);
  auto ps = palabrasPDF(ruta);
  const char* encabezados[] = {"Uno", "Dos", "Tres", "Cuatro"};
  for (int c = 0; c < 4; ++c) {
    PalabraPDF p = buscarPalabra(ps, encabezados[c]);
    // Four visible columns share 185.9 mm, 46.475 each. The text starts 1 mm plus the cell padding
    // inside its column, so "Dos" begins at 15 + 46.475 + 2.000125 = 63.475.
    EXPECT_NEAR(p.xMin, 15 + c * 46.475 + 1 + 1.000125, 0.05) << encabezados[c];
    EXPECT_NEAR(lineaBase(p, 10), baseEsperada(26, 5, 10), 0.05);
  }
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "c1"), 10), baseEsperada(31, 5, 10), 0.05);
  std::string texto = textoPDF(ruta);
  EXPECT_EQ(texto.find("SECRETO"), std::string::npos);
  // Two rows of four boxes, including the one for the missing value.
  EXPECT_EQ(rectangulosDeAlto(contenidoPDF(ruta), 5), 8);

  // With all the columns hidden, the table still moves down by its two gaps and a single 5 mm
  // line, to 33 mm.
  Reporte todas = abrir();
  crearTablaPdf(todas, {"_a", "_b"}, {{{"_a", "x"}}});
  EXPECT_NEAR(todas.pdf.y(), 24 + 2 + 5 + 2, 1e-9);
}

TEST(TablaCuadricula, EncabezadoDeDosLineasYCeldaDeTresLineas) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  std::string largo = "Encabezado muy largo que necesita dos renglones completos";
  drawTable(r, {{"Corto", largo}, {"uno\ndos\ntres", "solo"}});
  // 2 + encabezado de 10 + fila de 15 + 2.
  EXPECT_NEAR(r.pdf.y(), 24 + 2 + 10 + 15 + 2, 1e-9);
  std::string ruta = guardar(r, tmp);
  auto ps = palabrasPDF(ruta);
  // Header cells are centred vertically: one 5 mm line in a 10 mm row starts (10 - 5) / 2 = 2.5 mm
  // lower. Data cells are aligned to the top, so "solo" stays at 26 + 10 = 36 beside a cell of
  // three lines.
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Corto"), 10), baseEsperada(26 + 2.5, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Encabezado"), 10), baseEsperada(26, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "completos"), 10), baseEsperada(31, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "tres"), 10), baseEsperada(46, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "solo"), 10), baseEsperada(36, 5, 10), 0.05);
  std::string contenido = contenidoPDF(ruta);
  // Each cell gets one box with the full height of its row, not one per line.
  EXPECT_EQ(rectangulosDeAlto(contenido, 10), 2);
  EXPECT_EQ(rectangulosDeAlto(contenido, 15), 2);
}

TEST(TablaCuadricula, FilaQueCruzaLaPaginaRepiteElEncabezado) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  std::vector<std::string> headers = {"Pregunta", "Respuesta"};
  r.pdf.fijarXY(15, 238);  // caben 4 líneas: (259.4 - 238) / 5 = 4.28
  // The row is split by lines: l1 to l4 fill 238 to 258 on page 1, then page 2 takes the header at
  // 24 and l5 to l9 from 29 to 54. Both columns are boxed in each fragment, 20 and 25 mm high,
  // even though "x" has no lines left on page 2.
  drawDataRow(r, {"l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9", "x"}, kColumna1de2, headers);
  EXPECT_EQ(r.pdf.pagina(), 2);
  EXPECT_NEAR(r.pdf.y(), 24 + 5 + 25, 1e-9);
  std::string ruta = guardar(r, tmp);
  auto ps = palabrasPDF(ruta);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "l4", 1), 10), baseEsperada(253, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Pregunta", 2), 10), baseEsperada(24, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "l5", 2), 10), baseEsperada(29, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "l9", 2), 10), baseEsperada(49, 5, 10), 0.05);
  std::string contenido = contenidoPDF(ruta);
  EXPECT_EQ(rectangulosDeAlto(contenido, 20), 2);
  EXPECT_EQ(rectangulosDeAlto(contenido, 25), 2);
}

// The limit is 259.4 mm. A table starting at 243.0 has 259.4 - 245 = 14.4 mm after its gap and
// moves to page 2; at 242.4 it has exactly 15 and stays. A header drawn at 252 ends at 257, and
// the 2.4 mm left hold no data line, so the header is repeated on page 2.
TEST(TablaCuadricula, CortesAntesDeLaFilaYDeLaTabla) {
  enum Forma { kFila, kTabla, kEncabezadoYFila };
  struct Caso {
    std::string nombre;
    double y;
    Forma forma;
    std::vector<int> paginasEncabezado;  // páginas donde aparece "Pregunta"
  } casos[] = {
      {"fila que empieza justo en la línea de corte", 259.4, kFila, {2}},
      {"tabla con menos de 15 mm tras el hueco", 243.0, kTabla, {2}},
      {"tabla con 15 mm justos tras el hueco", 242.4, kTabla, {1}},
      {"encabezado cabe pero ninguna línea de datos", 252.0, kEncabezadoYFila, {1, 2}},
  };
  std::vector<std::string> headers = {"Pregunta", "Respuesta"};
  for (const auto& c : casos) {
    CarpetaTemporal tmp;
    Reporte r = abrir();
    r.pdf.fijarXY(15, c.y);
    if (c.forma == kFila) {
      drawDataRow(r, {"dato", "x"}, kColumna1de2, headers);
    } else if (c.forma == kTabla) {
      drawTable(r, {headers, {"dato", "x"}});
    } else {
      drawHeaderRow(r, headers, kColumna1de2);
      drawDataRow(r, {"dato", "x"}, kColumna1de2, headers);
    }
    auto ps = palabrasPDF(guardar(r, tmp));
    // One entry per printed header, so a header drawn twice on the same page also fails the
    // comparison.
    std::vector<int> paginas;
    for (const auto& p : ps)
      if (p.texto == "Pregunta") paginas.push_back(p.pagina);
    EXPECT_EQ(paginas, c.paginasEncabezado) << c.nombre;
    PalabraPDF dato = buscarPalabra(ps, "dato");
    // The case that stays on page 1 adds the gap and the header to its start: 242.4 + 2 + 5 =
    // 249.4. After a page break the gap is not repeated, which leaves 24 + 5 = 29.
    double yDato = c.paginasEncabezado.back() == 1 ? c.y + 2 + 5 : 29;
    EXPECT_NEAR(lineaBase(dato, 10), baseEsperada(yDato, 5, 10), 0.05) << c.nombre;
  }
}

TEST(TablaCuadricula, EntradasExtremasNoRompenLaTabla) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  std::vector<std::string> cols = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
  std::vector<Fila> filas(3);
  // With no blanks to break at, the word has to be cut by characters and its row has to continue
  // over many pages, hence the page count checked below.
  filas[0]["A"] = std::string(20000, 'w');  // palabra enorme en columna angosta
  filas[1]["B"] = "tab\tcr\r fin\xff\xfe inválido";
  filas[2]["C"] = "Encabezado";
  crearTablaPdf(r, cols, filas);
  drawTable(r, {{"Una etiqueta de encabezado tan larga que ocupa cuatro renglones en su columna "
                 "angosta de verdad",
                 "B", "C", "D", "E", "F", "G"},
                {"x", "y"}});
  std::string ruta = guardar(r, tmp);
  // qpdf exits with 0 when it finds neither errors nor warnings in the file structure.
  SalidaProceso check = ejecutar("/usr/bin/qpdf", {"--check", ruta}, ".");
  EXPECT_EQ(check.codigo, 0) << check.salida;
  EXPECT_GT(paginasPDF(ruta), 10);
  std::string texto = textoPDF(ruta);
  // Los bytes inválidos se vuelven U+FFFD (sin glifo) y el texto sigue.
  EXPECT_NE(texto.find("fin\ninválid\no\n"), std::string::npos) << texto;
}

// A repeated header would leave no room for data on any page, so here it must be printed once and
// the rows must go on after it. Counting each word exactly once catches both repeated headers and
// lost rows.
TEST(TablaCuadricula, EncabezadoSinLugarEnUnaPaginaSeImprimeUnaVezConTodasLasFilas) {
  // Encabezado de palabras numeradas: h0001 ... hNNNN. Las 30 filas: fila01 ... fila30.
  auto palabrasEncabezado = [](int n) {
    std::string s;
    char buf[16];
    for (int i = 1; i <= n; ++i) {
      std::snprintf(buf, sizeof buf, "h%04d ", i);
      s += buf;
    }
    return s;
  };
  std::string filas;
  char buf[16];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(buf, sizeof buf, "fila%02d\tx\n", i);
    filas += buf;
  }
  // 47 renglones de 5 mm caben justos en los 235.4 mm de una página vacía, sin una línea más.
  std::string renglones;
  // 47 * 5 = 235 mm fits in 235.4, while a 48th line would need 240. The last newline adds no
  // line.
  for (int i = 1; i <= 47; ++i) renglones += "h" + std::to_string(1000 + i) + "\n";
  struct Caso {
    std::string nombre, valor;    // valor vacío: la tabla se da a drawTable
    std::string primera, ultima;  // primera y última palabra del encabezado
    int paginaPrimera;            // página donde empieza el encabezado
    int maxPaginas;
  } casos[] = {
      {"primera línea de 4 KB en un valor", "Etiqueta\t" + palabrasEncabezado(683) + "\n" + filas,
       "h0001", "h0683", 1, 3},
      {"encabezado que llena una página vacía", "", "h1001", "h1047", 2, 3},
  };
  for (const auto& c : casos) {
    CarpetaTemporal tmp;
    Reporte r = abrir();
    if (!c.valor.empty()) {
      renderizarTablaInline(r, c.valor);
    } else {
      // Un encabezado con saltos de línea solo llega por drawTable.
      std::vector<std::vector<std::string>> data = {{"Etiqueta", renglones}};
      for (int i = 1; i <= 30; ++i) {
        std::snprintf(buf, sizeof buf, "fila%02d", i);
        data.push_back({buf, "x"});
      }
      drawTable(r, data);
    }
    std::string ruta = guardar(r, tmp);
    int paginas = paginasPDF(ruta);
    EXPECT_LE(paginas, c.maxPaginas) << c.nombre;
    auto ps = palabrasPDF(ruta);
    auto cuenta = [&](const std::string& t) {
      return std::count_if(ps.begin(), ps.end(), [&](const PalabraPDF& p) { return p.texto == t; });
    };
    EXPECT_EQ(cuenta("Etiqueta"), 1) << c.nombre;
    EXPECT_EQ(cuenta(c.primera), 1) << c.nombre;
    EXPECT_EQ(cuenta(c.ultima), 1) << c.nombre;
    EXPECT_EQ(buscarPalabra(ps, c.primera).pagina, c.paginaPrimera) << c.nombre;
    for (int i = 1; i <= 30; ++i) {
      std::snprintf(buf, sizeof buf, "fila%02d", i);
      EXPECT_EQ(cuenta(buf), 1) << c.nombre << " " << buf;
    }
    // Las filas siguen al encabezado, sin páginas en blanco de por medio.
    PalabraPDF ultima = buscarPalabra(ps, c.ultima), fila1 = buscarPalabra(ps, "fila01");
    EXPECT_TRUE(fila1.pagina == ultima.pagina + 1 ||
                (fila1.pagina == ultima.pagina && fila1.yMin > ultima.yMax))
        << c.nombre;
    // The last row must be on the last page, so no blank page may follow the table.
    EXPECT_EQ(buscarPalabra(ps, "fila30").pagina, paginas) << c.nombre;
  }
}

TEST(TablaCuadricula, CeldasDeMasSeUnenEnLaUltimaColumnaDentroDeLaPagina) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  // The header sets two columns; the first data row brings five cells and the second only one.
  renderizarTablaInline(r, "Fecha\tNota\n2024-01-02\tuno\tdos\ttres\tcuatro\nsolo\n");
  std::string ruta = guardar(r, tmp);
  auto ps = palabrasPDF(ruta);
  ASSERT_FALSE(ps.empty());
  for (const auto& p : ps) {
    EXPECT_GE(p.xMin, 15) << p.texto;
    EXPECT_LE(p.xMax, 215.9 - 15) << p.texto;
  }
  // Las celdas de más van a la última columna, separadas por un blanco, en el mismo renglón.
  PalabraPDF uno = buscarPalabra(ps, "uno");
  EXPECT_NEAR(uno.xMin, 15 + kColumna1de2 + 1 + 1.000125, 0.05);
  for (const char* t : {"dos", "tres", "cuatro"}) {
    PalabraPDF p = buscarPalabra(ps, t);
    EXPECT_NEAR(p.yMin, uno.yMin, 0.05) << t;
    EXPECT_GT(p.xMin, uno.xMax) << t;
  }
  EXPECT_NE(textoPDF(ruta).find("uno dos tres cuatro"), std::string::npos);
  // Dos rectángulos en el encabezado y en la fila ancha; uno en la fila de una sola celda.
  EXPECT_EQ(rectangulosDeAlto(contenidoPDF(ruta), 5), 5);
}

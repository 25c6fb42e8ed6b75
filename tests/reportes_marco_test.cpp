// Marco de los reportes: encabezado, pie, título, saltos de página, fuentes y guardado.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ayuda/falla_archivo.h"
#include "ayuda/montaje.h"
#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "reportes/reporte.h"
#include "run/bitacora.h"
#include "run/estatus.h"

namespace {

// Shared start for most tests: one page is already open, so the header has been drawn and the
// cursor stands at the content start, 24 mm from the top or 34 mm with a subtitle. A non-empty
// footer takes the first footer row and moves the page number one row down.
Reporte abrir(const std::string& subtitulo = "", const std::string& footer = "") {
  Reporte r = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", subtitulo, footer});
  r.pdf.agregarPagina();
  return r;
}

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. After a
// failed save the path is still returned, so the PDF tools called next will report errors of their
// own; the first failure is the one to read.
std::string guardar(Reporte& r, const CarpetaTemporal& tmp, const std::string& nombre) {
  std::string ruta = tmp.en(nombre);
  Estado e = escribirReporte(r, ruta);
  EXPECT_TRUE(e.ok()) << e.mensaje();
  return ruta;
}

}  // namespace

// Every position checked in this file derives from these measures. Letter is 215.9 x 279.4 mm; the
// usable width is 215.9 - 2 x 15 = 185.9, and cells break the page at 279.4 - 20 = 259.4. A change
// to a margin shifts most of the expected numbers in the tests below.
TEST(MarcoReporte, MedidasDePaginaCartaEnMilimetros) {
  Reporte r = nuevoReporte(configPrueba(), Empresa{});
  EXPECT_NEAR(r.pageW, 215.9, 1e-9);
  EXPECT_NEAR(r.pageH, 279.4, 1e-9);
  EXPECT_NEAR(r.usable, 185.9, 1e-9);
  EXPECT_NEAR(r.pdf.margenCelda(), 1.000125, 1e-9);
  EXPECT_NEAR(r.pdf.anchoLinea(), 0.2, 1e-4);
  EXPECT_NEAR(lineaCorte(r), 259.4, 1e-9);
}

// The subtitle adds 10 mm to the header, so content starts at 34 mm instead of 24 mm. The cursor
// is checked first, and then the saved PDF, so an error in the stored position and one in the
// drawing can be told apart.
TEST(MarcoReporte, EncabezadoConYSinSubtituloYContenido) {
  CarpetaTemporal tmp;
  struct Caso {
    std::string subtitulo;
    double inicioContenido;
  } casos[] = {{"", 24}, {"Paciente: Ñandú Pérez", 34}};
  for (const auto& c : casos) {
    Reporte r = abrir(c.subtitulo);
    EXPECT_NEAR(r.pdf.y(), c.inicioContenido, 1e-9) << c.subtitulo;
    EXPECT_NEAR(r.pdf.x(), 15, 1e-9);
    r.pdf.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
    r.pdf.celda(0, 5, "Contenido", Avance::siguienteLinea, Alineacion::izquierda);
    std::string ruta = guardar(r, tmp, "e.pdf");
    auto ps = palabrasPDF(ruta);
    PalabraPDF nombre = buscarPalabra(ps, "Tembrel");
    // baseEsperada takes the top of the cell, its height and the font size, all as they were
    // drawn: here a cell at 10 mm, 8 mm high, in 13 pt. The tolerance is 0.05 because the
    // positions are read back from the PDF.
    EXPECT_NEAR(lineaBase(nombre, 13), baseEsperada(10, 8, 13), 0.05);
    PalabraPDF cont = buscarPalabra(ps, "Contenido");
    EXPECT_NEAR(lineaBase(cont, 10), baseEsperada(c.inicioContenido, 5, 10), 0.05);
    // Text begins at the 15 mm page margin plus the inner cell margin of 1.000125 mm, not at the
    // cell edge.
    EXPECT_NEAR(cont.xMin, 15 + 1.000125, 0.05);
    if (!c.subtitulo.empty()) {
      PalabraPDF sub = buscarPalabra(ps, "Ñandú");
      EXPECT_NEAR(lineaBase(sub, 12), baseEsperada(21, 7, 12), 0.05);
    }
    // La regla del encabezado: 0.5 mm (1.42 pt) a 20 o 30 mm del borde superior.
    double reglaPt = (279.4 - (c.inicioContenido - 4)) * 72 / 25.4;
    // PDF coordinates are in points and grow upwards from the bottom edge, hence the subtraction
    // from the page height. Content at 24 mm puts the rule at 20 mm: (279.4 - 20) x 72 / 25.4 =
    // 735.31. The ends are 15 mm = 42.52 pt and 15 + 185.9 = 200.9 mm = 569.48 pt.
    char esperado[64];
    std::snprintf(esperado, sizeof esperado, "42.52 %.2f m 569.48 %.2f l S", reglaPt, reglaPt);
    std::string contenido = contenidoPDF(ruta);
    EXPECT_NE(contenido.find(esperado), std::string::npos) << esperado;
    EXPECT_NE(contenido.find("1.42 w"), std::string::npos);
  }
}

// The total is not known while pages are being drawn, so each footer has to receive it later. One
// page and twelve pages cover totals of one and two digits.
TEST(MarcoReporte, PieConNumeroDePaginaYTotal) {
  CarpetaTemporal tmp;
  Reporte uno = abrir();
  auto ps = palabrasPDF(guardar(uno, tmp, "uno.pdf"));
  PalabraPDF p = buscarPalabra(ps, "1/1");
  // Without footer text the number goes in the first row, 279.4 - 15 = 264.4 mm, which is 5 mm
  // below the break line, so content cells do not reach it.
  EXPECT_NEAR(lineaBase(p, 9), baseEsperada(264.4, 5, 9), 0.05);

  Reporte doce = abrir("", "Pie de página");
  // abrir already opened page 1, so eleven more calls give twelve pages.
  for (int i = 1; i < 12; ++i) doce.pdf.agregarPagina();
  std::string ruta = guardar(doce, tmp, "doce.pdf");
  EXPECT_EQ(paginasPDF(ruta), 12);
  ps = palabrasPDF(ruta);
  // The last argument limits the search to that page. With footer text, the text takes the row at
  // 264.4 mm and the number drops to 269.4 mm.
  PalabraPDF tercera = buscarPalabra(ps, "3/12", 3);
  EXPECT_NEAR(lineaBase(tercera, 9), baseEsperada(269.4, 5, 9), 0.05);
  PalabraPDF pie = buscarPalabra(ps, "Pie", 3);
  EXPECT_NEAR(lineaBase(pie, 9), baseEsperada(264.4, 5, 9), 0.05);
  EXPECT_EQ(buscarPalabra(ps, "12/12", 12).pagina, 12);
  std::string texto = textoPDF(ruta);
  // No placeholder may survive in the footers; a footer left without its total would show it as
  // written.
  EXPECT_EQ(texto.find("{nb}"), std::string::npos);
  EXPECT_NE(texto.find("Página 7/12"), std::string::npos);
}

TEST(MarcoReporte, TituloGeneralYReglaDeCuatroDecimas) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  tituloGeneral(r, "Pacientes");
  // The title moves the cursor 17 mm, from 24 to 41: an 8 mm cell, the rule, and the space around
  // it. The rule's line width stays set afterwards, so whoever draws lines after a title must set
  // their own.
  EXPECT_NEAR(r.pdf.y(), 41, 1e-9);
  EXPECT_NEAR(r.pdf.anchoLinea(), 0.4, 1e-12);
  // No font is set here, so this cell also checks that the title leaves the document at 10 pt, the
  // size used for the baseline below.
  r.pdf.celda(0, 5, "Primero", Avance::siguienteLinea, Alineacion::izquierda);
  std::string ruta = guardar(r, tmp, "t.pdf");
  auto ps = palabrasPDF(ruta);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Pacientes"), 13), baseEsperada(24, 8, 13), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Primero"), 10), baseEsperada(41, 5, 10), 0.05);
  std::string contenido = contenidoPDF(ruta);
  // 0.4 mm is 1.13 pt, and 692.79 pt from the bottom is 244.4 mm, that is 279.4 - 35: the rule
  // lies 35 mm from the top. The width operator must come right before the line, or the rule would
  // be drawn with another thickness.
  EXPECT_NE(contenido.find("1.13 w\n42.52 692.79 m 569.48 692.79 l S"), std::string::npos);
}

// An automatic break runs the footer and the header in the middle of a cell, and both change font,
// line width and colour. The caller's state has to come back before the cell is drawn, or a table
// would change its look from one page to the next.
TEST(MarcoReporte, SaltoAutomaticoRestauraFuenteLineaYColor) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  Documento& d = r.pdf;
  // The other tests write the family name with capitals; here it is in lower case, and the checks
  // below need it to select the font all the same.
  d.fijarFuente("liberationserif", EstiloFuente::negrita, 10);
  d.fijarAnchoLinea(0.1);
  d.fijarColorDibujo(160, 160, 160);
  int fuenteAntes = d.fuente();
  d.fijarXY(60, 256);
  d.celda(30, 5, "Continúa", Avance::derecha, Alineacion::izquierda);  // 256 + 5 > 259.4: salta
  EXPECT_EQ(d.pagina(), 2);
  EXPECT_EQ(d.fuente(), fuenteAntes);
  EXPECT_DOUBLE_EQ(d.tamPt(), 10);
  EXPECT_DOUBLE_EQ(d.anchoLinea(), 0.1);
  EXPECT_EQ(d.colorDibujo(), (ColorRGB{160, 160, 160}));
  // The cell moved to the content start of page 2 and Avance::derecha keeps the row, so y stays at
  // 24. The x position survives the break: 60 plus the cell width of 30 gives 90.
  EXPECT_NEAR(d.y(), 24, 1e-9);
  EXPECT_NEAR(d.x(), 90, 1e-9);
  d.rectangulo(15, 24, 10, 5);
  std::string ruta = guardar(r, tmp, "s.pdf");
  auto ps = palabrasPDF(ruta);
  PalabraPDF p = buscarPalabra(ps, "Continúa", 2);
  EXPECT_NEAR(p.xMin, 60 + 1.000125, 0.05);
  EXPECT_NEAR(lineaBase(p, 10), baseEsperada(24, 5, 10), 0.05);
  EXPECT_NE(buscarPalabra(ps, "2/2", 2).texto, "");
  // Tras el encabezado (regla de 0.5 mm en negro) la página vuelve al gris de 0.1 mm.
  std::string contenido = contenidoPDF(ruta);
  std::size_t inicio = contenido.find("%% Contents for page 2");
  ASSERT_NE(inicio, std::string::npos);
  // Page 2 is the last one, so cutting from its marker leaves out the rule and the widths of page
  // 1, which would otherwise satisfy the searches.
  std::string pagina2 = contenido.substr(inicio);
  std::size_t regla = pagina2.find("1.42 w");
  // 0.1 mm is 0.28 pt, and grey 160 is 160 / 255 = 0.627 in the PDF colour scale.
  std::size_t gris = pagina2.find("0.28 w\n0.627 G\n");
  ASSERT_NE(regla, std::string::npos);
  ASSERT_NE(gris, std::string::npos);
  // The order matters: the same operators written before the header rule would leave the rest of
  // the page in the header's width and colour.
  EXPECT_LT(regla, gris);
}

// Lines and rectangles use absolute coordinates and do not look at the break line: this rectangle
// ends at 278 mm, well past 259.4, and the document stays on page 1. Callers that draw frames must
// make room for them first.
TEST(MarcoReporte, LineasYRectangulosNoSaltanPagina) {
  Reporte r = abrir();
  r.pdf.fijarXY(15, 270);
  r.pdf.linea(15, 270, 100, 275);
  r.pdf.rectangulo(15, 270, 10, 8);
  EXPECT_EQ(r.pdf.pagina(), 1);
}

TEST(MarcoReporte, TextoEspanolSeRecuperaConFuentesIncrustadas) {
  CarpetaTemporal tmp;
  Reporte r = abrir("Año: ñ");
  const std::string frases[] = {"¿Qué pasó con la niña?", "¡Atención! — 37.5 °C", "CO₂ y H₂O",
                                "Útil, ÉXITO, acción, pingüino"};
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  for (const auto& f : frases) r.pdf.celda(0, 5, f, Avance::siguienteLinea, Alineacion::izquierda);
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::cursiva, 10);
  r.pdf.celda(0, 5, "Cursiva él", Avance::siguienteLinea, Alineacion::izquierda);
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::negritaCursiva, 10);
  r.pdf.celda(0, 5, "Negrita cursiva ó", Avance::siguienteLinea, Alineacion::izquierda);
  std::string ruta = guardar(r, tmp, "es.pdf");
  std::string texto = textoPDF(ruta);
  // The added line end requires the whole phrase up to its last character; a missing final accent
  // or sign would not pass.
  for (const auto& f : frases) EXPECT_NE(texto.find(f + "\n"), std::string::npos) << f;
  EXPECT_NE(texto.find("Negrita cursiva ó"), std::string::npos);

  SalidaProceso check = ejecutar("/usr/bin/qpdf", {"--check", ruta}, ".");
  EXPECT_EQ(check.codigo, 0) << check.salida << check.error;
  EXPECT_NE(check.salida.find("No syntax or stream encoding errors"), std::string::npos);
  SalidaProceso fuentes = ejecutar("/usr/bin/pdffonts", {ruta}, ".");
  ASSERT_EQ(fuentes.codigo, 0);
  int lineas = 0;
  // The space after each name keeps "LiberationSerif" from matching its own variants, and the "+"
  // searched before it is the end of the subset tag. Bold is not chosen anywhere in this test: it
  // comes from the page frame that is drawn with each page.
  for (std::string estilo : {"LiberationSerif ", "LiberationSerif-Bold ", "LiberationSerif-Italic ",
                             "LiberationSerif-BoldItalic "}) {
    std::size_t p = fuentes.salida.find("+" + estilo);
    ASSERT_NE(p, std::string::npos) << estilo << fuentes.salida;
    std::string fila = fuentes.salida.substr(p, fuentes.salida.find('\n', p) - p);
    // The three yes columns of pdffonts mean embedded, subset and with a Unicode map. Without the
    // map the page would look right, but its text could not be searched or copied.
    EXPECT_NE(fila.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos)
        << fila;
    ++lineas;
  }
  EXPECT_EQ(lineas, 4);
}

// Equal input must give equal bytes, so nothing that changes between runs, such as the time or a
// random identifier, may enter the document. The two files have different names, so the output
// path may not enter it either. The run of 3000 letters without spaces also covers lines cut
// inside a word.
TEST(MarcoReporte, MismaEntradaMismosBytes) {
  CarpetaTemporal tmp;
  std::string archivos[2];
  for (int i = 0; i < 2; ++i) {
    Reporte r = abrir("Sub");
    tituloGeneral(r, "Médicos");
    r.pdf.multiCelda(0, 5, std::string(3000, 'x') + " fin", Alineacion::izquierda);
    archivos[i] = leerArchivo(guardar(r, tmp, "d" + std::to_string(i) + ".pdf"));
  }
  // Two empty files would compare equal, so this keeps a failed save from passing the comparison.
  EXPECT_FALSE(archivos[0].empty());
  EXPECT_EQ(archivos[0], archivos[1]);
}

// The document keeps its first error, ignores later drawing calls and returns that error when it
// is written. This lets report code draw without checking each call, as long as it checks the
// result of the save.
TEST(MarcoReporte, ErrorPersistenteIgnoraElDibujoYNoCreaArchivo) {
  CarpetaTemporal tmp;
  struct Caso {
    std::string nombre;
    ConfigPDF cfg;
    std::string mensaje;
  };
  ConfigPDF sinFuentes = configPrueba();
  sinFuentes.FontDir = tmp.en("no-existe");
  Caso casos[] = {
      {"fuentes", sinFuentes,
       "open " + tmp.en("no-existe") +
           "/assets/LiberationSerif-Regular.ttf: No such file or "
           "directory"},
  };
  for (auto& c : casos) {
    Reporte r = nuevoReporte(c.cfg, Empresa{"Tembrel - x", "", ""});
    r.pdf.agregarPagina();
    tituloGeneral(r, "Título");
    // The error comes from the missing font, before any page exists, so agregarPagina does nothing
    // and the page count stays at 0.
    EXPECT_EQ(r.pdf.pagina(), 0) << c.nombre;
    Estado e = escribirReporte(r, tmp.en(c.nombre + ".pdf"));
    EXPECT_EQ(e.mensaje(), c.mensaje);
    EXPECT_FALSE(std::filesystem::exists(tmp.en(c.nombre + ".pdf")));
  }
  // Un carácter fuera del plano básico deja el error y detiene el dibujo posterior.
  Reporte r = abrir();
  r.pdf.celda(0, 5, "Hola 😀", Avance::siguienteLinea, Alineacion::izquierda);
  // The position is taken after the failing cell; a second cell that was still drawn would move it
  // 5 mm down.
  double y = r.pdf.y();
  r.pdf.celda(0, 5, "después", Avance::siguienteLinea, Alineacion::izquierda);
  EXPECT_EQ(r.pdf.y(), y);
  EXPECT_EQ(escribirReporte(r, tmp.en("emoji.pdf")).mensaje(),
            "character outside the supported range: 😀");
}

TEST(MarcoReporte, GuardarCreaCon0640YReemplaza) {
  CarpetaTemporal tmp;
  std::string nuevo = tmp.en("nuevo.pdf");
  Reporte primero = abrir();
  // With the mask at 0 the file shows the exact mode asked for at creation; a usual mask could
  // hide extra bits. The mask belongs to the whole process, so it is restored right after the
  // write, before any check can leave the test.
  mode_t antes = umask(0);
  Estado e = escribirReporte(primero, nuevo);
  umask(antes);
  ASSERT_TRUE(e.ok()) << e.mensaje();
  struct stat st {};
  ASSERT_EQ(stat(nuevo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  std::string ruta = tmp.en("r.pdf");
  // The old content is long, so bytes left over from it would show in the comparison with the file
  // written from scratch. That comparison relies on equal reports giving equal bytes.
  escribirArchivo(ruta, std::string(500000, 'z'));
  Reporte segundo = abrir();
  ASSERT_TRUE(escribirReporte(segundo, ruta).ok());
  EXPECT_EQ(leerArchivo(ruta), leerArchivo(nuevo));

  Reporte carpeta = abrir();
  EXPECT_EQ(escribirReporte(carpeta, tmp.ruta()).mensaje(),
            "open " + tmp.ruta() + ": Is a directory");
}

TEST(MarcoReporte, GuardarPDFRegistraGenerado) {
  CarpetaTemporal tmp;
  iniciarLog(tmp.en("exportacion.log"));
  Reporte r = abrir();
  // guardarPDF returns no status: success leaves a line in the log, and a failure ends the
  // process, as the next test shows.
  guardarPDF(r, tmp.en("ok.pdf"));
  cerrarLog();
  EXPECT_NE(leerArchivo(tmp.en("exportacion.log")).find("Generado: " + tmp.en("ok.pdf")),
            std::string::npos);
}

TEST(MarcoReporteMuerte, GuardarPDFConFuenteFaltanteTerminaConError) {
  CarpetaTemporal tmp;
  std::string ruta = tmp.en("x.pdf");
  std::string dir = tmp.ruta();
  // The block runs in a child process, so its change of folder and its exit do not touch the other
  // tests. Code 3 means the preparation failed and 4 that guardarPDF returned; 1 is the expected
  // fatal exit. The files the child wrote remain for the parent to read.
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::_Exit(3);
        mkdir("exportaciones", 0755);
        iniciarLog("exportaciones/exportacion.log");
        Estatus primero;
        primero.DB = "demo";
        primero.Estatus = EstadoExportacion::EnProceso;
        guardarEstatus(primero);
        ConfigPDF cfg;  // sin carpeta de fuentes: assets/ no existe en dir
        Reporte r = nuevoReporte(cfg, Empresa{"Tembrel - demo", "", ""});
        r.pdf.agregarPagina();
        guardarPDF(r, ruta);
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(1), "");
  std::string mensaje = "open assets/LiberationSerif-Regular.ttf: No such file or directory";
  // The child had saved an in-progress status before the failure, so finding ERROR here proves
  // that the fatal exit rewrote it, with the same message as in the log.
  std::string st = leerArchivo(tmp.en("exportaciones/estatus.json"));
  EXPECT_NE(st.find("\"ERROR\""), std::string::npos) << st;
  EXPECT_NE(st.find(mensaje), std::string::npos) << st;
  std::string log = leerArchivo(tmp.en("exportaciones/exportacion.log"));
  EXPECT_NE(log.find("ERROR " + mensaje), std::string::npos) << log;
  EXPECT_EQ(log.find("Generado"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(ruta));
}

// The total is filled in through a marker, and patient data may contain the same characters.
// Titles, subtitles, cells and notes must print it as written, while the three footers receive the
// real number.
TEST(MarcoReporte, ElAliasDelTotalSoloSeReemplazaEnElPie) {
  CarpetaTemporal tmp;
  Reporte r = abrir("Paciente {nb}");
  tituloGeneral(r, "Citas {nb}");
  r.pdf.multiCelda(0, 5, "Nota con {nb} dentro", Alineacion::izquierda);
  r.pdf.agregarPagina();
  r.pdf.celda(0, 5, "Celda {nb}", Avance::siguienteLinea, Alineacion::izquierda);
  r.pdf.agregarPagina();
  std::string texto = textoPDF(guardar(r, tmp, "nb.pdf"));
  for (const char* t : {"Citas {nb}\n", "Nota con {nb} dentro\n", "Celda {nb}\n", "Página 1/3\n",
                        "Página 2/3\n", "Página 3/3\n"})
    EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
  // El subtítulo de cada página también es dato: tres veces tal cual, nunca "Paciente 3".
  std::size_t veces = 0;
  for (std::size_t p = texto.find("Paciente {nb}\n"); p != std::string::npos;
       p = texto.find("Paciente {nb}\n", p + 1))
    ++veces;
  // The header repeats the subtitle on each page: one page from abrir and two added here.
  EXPECT_EQ(veces, 3u) << texto;
  EXPECT_EQ(texto.find("Paciente 3"), std::string::npos) << texto;
}

TEST(MarcoReporte, AcentosDescompuestosSeImprimenComoLetrasCompuestas) {
  CarpetaTemporal tmp;
  Reporte r = abrir();
  Documento& d = r.pdf;
  d.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  // Both strings look the same, but in the first each accent is a separate combining mark after
  // its letter.
  const std::string descompuesto = "Jose\u0301 Pen\u0303a", compuesto = "José Peña";
  d.celda(0, 5, descompuesto, Avance::siguienteLinea, Alineacion::izquierda);
  d.celda(0, 5, compuesto, Avance::siguienteLinea, Alineacion::izquierda);
  // La medida y el corte de líneas ven el mismo texto que el dibujo.
  std::string largo, largoCompuesto;
  for (int i = 0; i < 40; ++i) {
    largo += descompuesto + " ";
    largoCompuesto += compuesto + " ";
  }
  // Measuring has to use the composed text too. If the marks added width, the decomposed version
  // would wrap earlier and a caller reserving height from this result would be wrong.
  EXPECT_EQ(d.dividirTexto(largo, 50), d.dividirTexto(largoCompuesto, 50));
  double y0 = d.y();
  d.multiCelda(0, 5, largo, Alineacion::izquierda);
  double altoDescompuesto = d.y() - y0;
  y0 = d.y();
  d.multiCelda(0, 5, largoCompuesto, Alineacion::izquierda);
  EXPECT_NEAR(altoDescompuesto, d.y() - y0, 1e-9);
  std::string ruta = guardar(r, tmp, "nfc.pdf");
  std::string texto = textoPDF(ruta);
  // Position 0 means that nothing comes before the header and that both cells read the same, one
  // after the other.
  EXPECT_EQ(texto.find("Tembrel - demo\nJosé Peña\nJosé Peña\n"), 0u) << texto.substr(0, 80);
  EXPECT_EQ(texto.find("\u0301"), std::string::npos);
  EXPECT_EQ(texto.find("\u0303"), std::string::npos);
  auto ps = palabrasPDF(ruta);
  std::vector<PalabraPDF> jose;
  for (const auto& p : ps)
    if (p.texto == "José") jose.push_back(p);
  ASSERT_GE(jose.size(), 2u);
  // Equal widths show that no extra advance was left for the combining mark.
  EXPECT_NEAR(jose[0].xMax - jose[0].xMin, jose[1].xMax - jose[1].xMin, 0.01);
}

// Un reporte de unas 60 páginas de números que no se comprimen bien: más de 128 KB. Con destino,
// sus páginas van desde ya a un temporal junto a él.
Reporte reporteGrande(const std::string& destino = "") {
  Reporte r = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "", ""}, destino);
  r.pdf.agregarPagina();
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  std::string texto;
  unsigned x = 12345;
  for (int i = 0; i < 30000; ++i) {
    // A fixed seed and unsigned arithmetic, which wraps around by definition, give the same digits
    // on each run, so the file size is repeatable. A line end after every twelfth number makes
    // 2,500 lines.
    x = x * 1103515245 + 12345;
    texto += std::to_string(x % 100000) + (i % 12 == 11 ? "\n" : " ");
  }
  r.pdf.multiCelda(0, 5, texto, Alineacion::izquierda);
  return r;
}

// Los nombres de la carpeta, ocultos incluidos, en el orden en que se listan.
std::vector<std::string> nombresEn(const std::string& dir) {
  // The iterator leaves out "." and ".." but not other names starting with a dot, which is how a
  // leftover temporary shows up. The order is unspecified, so this suits folders expected to hold
  // one file at most.
  std::vector<std::string> quedan;
  for (const auto& a : std::filesystem::directory_iterator(dir))
    quedan.push_back(a.path().filename().string());
  return quedan;
}

TEST(MarcoReporte, DiscoLlenoNoDejaArchivoNiTemporal) {
  CarpetaTemporal tmp;
  auto grande = [](const std::string& destino = "") { return reporteGrande(destino); };
  Reporte medida = grande();
  // First a write with enough room: the report must be larger than the 128 KB disk used below, or
  // the cases would never fill it.
  ASSERT_TRUE(escribirReporte(medida, tmp.en("medida.pdf")).ok());
  ASSERT_GT(std::filesystem::file_size(tmp.en("medida.pdf")), 128u * 1024);

  std::string dir = tmp.en("lleno");
  // Declared after tmp and therefore destroyed before it, so the mount object ends while its
  // folder still exists.
  MontajeTmpfs montaje(dir, 128);
  if (!montaje.ok()) GTEST_SKIP() << "no se puede montar un tmpfs (hace falta CAP_SYS_ADMIN)";
  struct Caso {
    std::string nombre;
    bool previo;   // hay un archivo anterior con ese nombre
    bool destino;  // el reporte escribe sus páginas junto a ruta desde que se abre
  } casos[] = {{"nuevo.pdf", false, false},
               {"previo.pdf", true, false},
               {"destino.pdf", false, true},
               {"previo.pdf", true, true}};
  for (const auto& c : casos) {
    std::string ruta = dir + "/" + c.nombre;
    if (c.previo) escribirArchivo(ruta, "anterior");
    // With a destination the disk can fill while pages are being drawn; without one, during the
    // final write. Both must give the same error, naming the requested path and not the temporary.
    Reporte r = grande(c.destino ? ruta : "");
    Estado e = escribirReporte(r, ruta);
    EXPECT_EQ(e.mensaje(), "write " + ruta + ": No space left on device") << c.nombre;
    if (c.previo)
      EXPECT_EQ(leerArchivo(ruta), "anterior");
    else
      EXPECT_FALSE(std::filesystem::exists(ruta)) << c.nombre;
    std::vector<std::string> quedan;
    for (const auto& a : std::filesystem::directory_iterator(dir))
      quedan.push_back(a.path().filename().string());
    EXPECT_EQ(quedan,
              c.previo ? std::vector<std::string>{"previo.pdf"} : std::vector<std::string>{})
        << c.nombre;
    std::filesystem::remove(ruta);  // el caso siguiente empieza con la carpeta vacía
  }
}

// Lo mismo sin un tmpfs, en cualquier máquina: el disco que se llena en la primera escritura o en
// una del medio, un EIO, y la apertura, el cierre o el renombre del temporal que fallan dejan el
// archivo anterior como estaba (o ninguno) y ningún temporal; el error nombra la ruta.
TEST(MarcoReporte, UnaLlamadaDeEscrituraQueFallaNoDejaArchivoNiTemporal) {
  CarpetaTemporal tmp;
  struct Caso {
    std::string nombre;
    bool previo;   // hay un archivo anterior con ese nombre
    bool destino;  // el reporte escribe sus páginas junto a ruta desde que se abre
    LlamadaArchivo cual;
    int n;
    int err;
    bool desdeAhi;
    std::string op;  // la llamada que nombra el error
  } casos[] = {
      {"nuevo.pdf", false, false, LlamadaArchivo::escribir, 1, ENOSPC, true, "write"},
      {"previo.pdf", true, false, LlamadaArchivo::escribir, 1, ENOSPC, true, "write"},
      {"destino.pdf", false, true, LlamadaArchivo::escribir, 1, ENOSPC, true, "write"},
      {"previo.pdf", true, true, LlamadaArchivo::escribir, 2, ENOSPC, true, "write"},
      {"destino.pdf", false, true, LlamadaArchivo::escribir, 3, EIO, false, "write"},
      {"nuevo.pdf", false, false, LlamadaArchivo::abrir, 1, EACCES, false, "open"},
      {"destino.pdf", false, true, LlamadaArchivo::abrir, 1, EMFILE, false, "open"},
      {"previo.pdf", true, true, LlamadaArchivo::cerrar, 1, EIO, false, "close"},
      {"previo.pdf", true, false, LlamadaArchivo::renombrar, 1, EACCES, false, "rename"},
  };
  // For example, the fourth row lets the first write through and fails from the second on with
  // ENOSPC: the result is "write", the path and the system text, and the old file still says
  // "anterior". The EIO row fails a single write, so the error has to be remembered even though
  // later writes would work.
  for (const Caso& c : casos) {
    const std::string ruta = tmp.en(c.nombre);
    SCOPED_TRACE(c.op + " " + c.nombre);
    if (c.previo) escribirArchivo(ruta, "anterior");
    Estado e = exito();
    {
      // The failure is set before the report is created, so it also covers the temporary opened at
      // creation. The report is destroyed first, which means its clean-up happens with the failure
      // still in force; the checks after the block run without it.
      FallaArchivo falla(c.cual, c.n, c.err, c.nombre, c.desdeAhi);
      Reporte r = reporteGrande(c.destino ? ruta : "");
      e = escribirReporte(r, ruta);
      // Without at least one injected failure the case would not be testing anything, for instance
      // if the code made fewer calls than the row expects.
      EXPECT_GE(falla.fallas(), 1);
    }
    EXPECT_EQ(e.mensaje(), c.op + " " + ruta + ": " + std::strerror(c.err));
    if (c.previo)
      EXPECT_EQ(leerArchivo(ruta), "anterior");
    else
      EXPECT_FALSE(std::filesystem::exists(ruta));
    EXPECT_EQ(nombresEn(tmp.ruta()),
              c.previo ? std::vector<std::string>{"previo.pdf"} : std::vector<std::string>{});
    std::filesystem::remove(ruta);  // el caso siguiente empieza con la carpeta vacía
  }
}

// Replacing by rename needs write permission on the folder, not on the old file, so a 0444 file
// does not stop it. The new file gets its own 0640 instead of inheriting the old mode, and a mask
// of 022 takes nothing away from 0640.
TEST(MarcoReporte, GuardarReemplazaUnArchivoDeSoloLecturaSinDejarTemporal) {
  CarpetaTemporal tmp;
  std::string ruta = tmp.en("protegido.pdf");
  escribirArchivo(ruta, std::string(1000, 'v'));
  ASSERT_EQ(chmod(ruta.c_str(), 0444), 0);
  Reporte r = abrir();
  mode_t antes = umask(022);
  Estado e = escribirReporte(r, ruta);
  umask(antes);
  ASSERT_TRUE(e.ok()) << e.mensaje();
  struct stat st {};
  ASSERT_EQ(stat(ruta.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(leerArchivo(ruta).rfind("%PDF-", 0), 0u);
  SalidaProceso check = ejecutar("/usr/bin/qpdf", {"--check", ruta}, ".");
  EXPECT_EQ(check.codigo, 0) << check.salida << check.error;
  std::vector<std::string> quedan;
  for (const auto& a : std::filesystem::directory_iterator(tmp.ruta()))
    quedan.push_back(a.path().filename().string());
  EXPECT_EQ(quedan, std::vector<std::string>{"protegido.pdf"});
}

// Archivos de una carpeta, ocultos incluidos, en orden.
std::vector<std::string> archivosEn(const std::string& dir) {
  // Sorted, unlike nombresEn, so the result can be compared with a fixed list even with several
  // files.
  std::vector<std::string> nombres;
  for (const auto& a : std::filesystem::directory_iterator(dir))
    nombres.push_back(a.path().filename().string());
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

// Pages leave memory before the total is known, so their footers must still end up with the right
// number. The long document makes sure that most pages are already on disk when it is saved.
TEST(MarcoReporte, PiesCorrectosEnUnDocumentoCuyasPaginasSalieronAntesDeGuardar) {
  CarpetaTemporal tmp;
  const int n = 1200;
  const std::string ruta = tmp.en("largo.pdf");
  Reporte r = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "", ""}, ruta);
  r.pdf.agregarPagina();
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  for (int i = 1; i <= n; ++i) {
    r.pdf.celda(0, 5, "Hoja " + std::to_string(i), Avance::siguienteLinea, Alineacion::izquierda);
    // No page is added after the last line; otherwise the total would be 1201 and each footer
    // would differ.
    if (i < n) r.pdf.agregarPagina();
  }
  // Antes de guardar, las páginas ya están en un temporal junto al destino.
  std::vector<std::string> antes = archivosEn(tmp.ruta());
  ASSERT_EQ(antes.size(), 1u);
  EXPECT_EQ(antes[0].rfind(".largo.pdf.", 0), 0u) << antes[0];
  std::string parcial = leerArchivo(tmp.en(antes[0]));
  std::size_t escritas = 0;
  // The space after "/Page" keeps the page tree, "/Type /Pages", out of the count.
  for (std::size_t p = parcial.find("/Type /Page "); p != std::string::npos;
       p = parcial.find("/Type /Page ", p + 1))
    ++escritas;
  EXPECT_GE(escritas, static_cast<std::size_t>(n / 2));
  // At most eight pages may still be waiting, so memory does not grow with the length of the
  // document: at least 1192 of the 1200 are out.
  EXPECT_GE(r.pdf.paginasEscritas(), n - 8);

  ASSERT_TRUE(escribirReporte(r, ruta).ok());
  EXPECT_EQ(archivosEn(tmp.ruta()), std::vector<std::string>{"largo.pdf"});
  revisarConQpdf(ruta);
  EXPECT_EQ(paginasPDF(ruta), n);
  // Cada página con su número y el total, y su propio contenido.
  std::string texto = textoPDFLayout(ruta);
  std::size_t ini = 0;
  for (int i = 1; i <= n; ++i) {
    // pdftotext ends each page with a form feed, so the text is cut there and each page is checked
    // on its own. The line end after the number keeps "Hoja 1" from matching "Hoja 12".
    std::size_t fin = texto.find('\f', ini);
    ASSERT_NE(fin, std::string::npos) << i;
    std::string pagina = texto.substr(ini, fin - ini);
    std::string pie = "Página " + std::to_string(i) + "/" + std::to_string(n);
    EXPECT_NE(pagina.find(pie + "\n"), std::string::npos) << i << "\n" << pagina;
    EXPECT_NE(pagina.find("Hoja " + std::to_string(i) + "\n"), std::string::npos) << i;
    ini = fin + 1;
  }
}

TEST(MarcoReporte, UnDocumentoAbandonadoOConErrorNoDejaArchivoNiTemporal) {
  CarpetaTemporal tmp;
  auto conPaginas = [&](const std::string& nombre) {
    Reporte r = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "", ""}, tmp.en(nombre));
    for (int i = 0; i < 5; ++i) r.pdf.agregarPagina();
    return r;
  };
  {
    // The report goes out of scope without being written, and its destruction has to remove the
    // temporary.
    Reporte r = conPaginas("abandonado.pdf");
    EXPECT_EQ(archivosEn(tmp.ruta()).size(), 1u);  // su temporal
  }
  EXPECT_EQ(archivosEn(tmp.ruta()), std::vector<std::string>{});

  Reporte r = conPaginas("error.pdf");
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  r.pdf.celda(0, 5, "Hola 😀", Avance::siguienteLinea, Alineacion::izquierda);
  EXPECT_EQ(escribirReporte(r, tmp.en("error.pdf")).mensaje(),
            "character outside the supported range: 😀");
  // Here the report is still alive, so the temporary was removed by the failure itself and not by
  // the destructor.
  EXPECT_EQ(archivosEn(tmp.ruta()), std::vector<std::string>{});
}

TEST(MarcoReporteMuerte, UnaSalidaFatalBorraElTemporalDeUnReporteAbierto) {
  CarpetaTemporal tmp;
  const std::string dir = tmp.ruta();
  // A process exit does not run the destructors of this block's locals, so the clean-up of an
  // abandoned report does not help here: the fatal path has to delete the open temporary itself.
  // The parent then looks at the same folder.
  EXPECT_EXIT(
      {
        Reporte r =
            nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "", ""}, dir + "/abierto.pdf");
        for (int i = 0; i < 5; ++i) r.pdf.agregarPagina();
        if (archivosEn(dir).size() != 1) std::_Exit(3);  // sin temporal la prueba no prueba nada
        logFatal("exportación cancelada");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(archivosEn(dir), std::vector<std::string>{});
}

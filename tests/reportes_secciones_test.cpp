// Historias clínicas por sección: agrupación, orden y tablas Pregunta/Respuesta.
#include <gtest/gtest.h>

#include <deque>

#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "reportes/secciones_hc.h"

namespace {

// Las filas a las que se refieren las entradas de las pruebas.
std::deque<Fila> filas;

// The entry keeps a pointer to its row, so rows live in a deque: emplace_back leaves existing
// elements in place, whereas a vector could reallocate and leave e.row dangling. Rows accumulate
// across tests. With conSeccion false the key is absent, which differs from an empty section.
registroExpediente respuesta(const std::string& seccion, const std::string& pregunta,
                             const std::string& resp, bool conSeccion = true) {
  registroExpediente e;
  e.cols = {"Sección", "Pregunta", "Respuesta"};
  Fila& f = filas.emplace_back();
  if (conSeccion) f["Sección"] = seccion;
  f["Pregunta"] = pregunta;
  f["Respuesta"] = resp;
  e.row = &f;
  return e;
}

// at() throws if a row lacks "Pregunta", so a malformed entry fails the test rather than yielding
// a blank.
std::vector<std::string> preguntas(const seccionEntry& s) {
  std::vector<std::string> v;
  for (const auto& f : s.filas) v.push_back(f->at("Pregunta"));
  return v;
}

}  // namespace

TEST(SeccionesHC, AgrupaPorPrimeraAparicionSinMezclarNombres) {
  auto s = agruparSecciones({respuesta("A", "p1", "r"), respuesta("A", "p2", "r"),
                             respuesta("B", "p3", "r"), respuesta("", "p4", "r"),
                             respuesta("A", "p5", "r"), respuesta("x", "p6", "r", false),
                             respuesta("a", "p7", "r"), respuesta("A ", "p8", "r")});
  // Eight entries give five groups. Names are compared exactly, so "a" and "A " stay apart from
  // "A", while the empty and the absent section share "—". ASSERT is needed because the lines
  // below index s.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].nombre, "A");
  EXPECT_EQ(preguntas(s[0]), (std::vector<std::string>{"p1", "p2", "p5"}));
  EXPECT_EQ(s[1].nombre, "B");
  EXPECT_EQ(s[2].nombre, "—");
  EXPECT_EQ(preguntas(s[2]), (std::vector<std::string>{"p4", "p6"}));
  EXPECT_EQ(s[3].nombre, "a");
  EXPECT_EQ(s[4].nombre, "A ");
}

TEST(SeccionesHC, ImprimeNombreReglaYTablaPorSeccion) {
  CarpetaTemporal tmp;
  Reporte r = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "Paciente", ""});
  r.pdf.agregarPagina();
  r.pdf.fijarAnchoLinea(0.1);
  double y0 = r.pdf.y();  // 34
  // The two "Antecedentes" entries are not adjacent but must end up in one table, ahead of "Signos
  // vitales". A row is 5 mm per line of its answer, so the sections take 27 and 32 and the total
  // advance is 61.
  registrosHCySecciones(r, {respuesta("Antecedentes", "¿Fuma?", "No"),
                            respuesta("Signos vitales", "Medidas", "TA 120/80\nFC 70\nT 36.5 °C"),
                            respuesta("Antecedentes", "¿Alergias?", "Penicilina")});
  // Por sección: 2 + 5 + 1, hueco 2, encabezado 5, filas, hueco 2; al final 2.
  double esperado = (2 + 5 + 1 + 2 + 5 + 10 + 2) + (2 + 5 + 1 + 2 + 5 + 15 + 2) + 2;
  EXPECT_NEAR(r.pdf.y() - y0, esperado, 1e-9);
  std::string ruta = tmp.en("hc.pdf");
  ASSERT_TRUE(escribirReporte(r, ruta).ok());
  auto ps = palabrasPDF(ruta);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Antecedentes"), 10), baseEsperada(y0 + 2, 5, 10), 0.05);
  PalabraPDF resp = buscarPalabra(ps, "Respuesta");
  // Two equal columns split 185.9 mm, so the answer starts 92.95 from the margin.
  EXPECT_NEAR(resp.xMin, 15 + 92.95 + 2.000125, 0.05);
  EXPECT_NEAR(lineaBase(resp, 10), baseEsperada(y0 + 10, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "¿Alergias?"), 10), baseEsperada(y0 + 20, 5, 10), 0.05);
  double ySignos = y0 + 27;
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Signos"), 10), baseEsperada(ySignos + 2, 5, 10), 0.05);
  // Within the section the header is at +10 and the row at +15; "FC" is the second line of the
  // answer, hence 5 more.
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "FC"), 10), baseEsperada(ySignos + 15 + 5, 5, 10), 0.05);
  std::string contenido = contenidoPDF(ruta);
  // PDF writes grey from 0 to 1: 180 / 255 = 0.706. Heights are in points, 15 × 72 / 25.4 = 42.52,
  // negative because the PDF y axis points up.
  EXPECT_NE(contenido.find("0.706 G"), std::string::npos);  // regla de sección (180, 180, 180)
  EXPECT_NE(contenido.find(" -42.52 re S"), std::string::npos);  // fila de tres líneas: 15 mm
  std::string texto = textoPDF(ruta);
  EXPECT_EQ(texto.find("Sin registros."), std::string::npos);
  EXPECT_NE(texto.find("T 36.5 °C"), std::string::npos);
}

TEST(SeccionesHC, FilaQueCruzaLaPaginaRepiteEncabezado) {
  CarpetaTemporal tmp;
  Reporte r = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "", ""});
  r.pdf.agregarPagina();
  // Two lines end at 255, but a third would reach 260, past the limit of 259.4. It continues on
  // page 2 under a repeated header, which takes 24 to 29.
  r.pdf.fijarXY(15, 230);  // tras nombre y huecos la fila empieza en 245: caben 2 de 3
  registrosHCySecciones(r, {respuesta("Signos", "Medidas", "uno\ndos\ntres")});
  EXPECT_EQ(r.pdf.pagina(), 2);
  std::string ruta = tmp.en("hc2.pdf");
  ASSERT_TRUE(escribirReporte(r, ruta).ok());
  auto ps = palabrasPDF(ruta);
  EXPECT_EQ(buscarPalabra(ps, "dos", 1).pagina, 1);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "Pregunta", 2), 10), baseEsperada(24, 5, 10), 0.05);
  EXPECT_NEAR(lineaBase(buscarPalabra(ps, "tres", 2), 10), baseEsperada(29, 5, 10), 0.05);
}

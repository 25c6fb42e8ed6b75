// Impresión de las entradas del expediente: encabezados de día con sus huecos, entradas sin
// fecha al final, tablas de subentradas con su título y secciones de historias clínicas.
#include <gtest/gtest.h>

#include <deque>

#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "documentos/documento_expediente.h"

namespace {

class ImpresionExpediente : public ::testing::Test {
 protected:
  // Entrada con una sola celda visible "Dato".
  registroExpediente entrada(const std::string& etiqueta, const std::string& clave,
                             const std::string& dato) {
    registroExpediente e;
    e.etiqueta = etiqueta;
    e.fechaSort = clave;
    e.cols = {"_id", "Dato", "_sort"};
    e.row = &filas.emplace_back(Fila{{"_id", "1"}, {"Dato", dato}, {"_sort", clave}});
    return e;
  }

  // Imprime las entradas (ya ordenadas) en un reporte nuevo y devuelve las palabras del PDF.
  std::vector<PalabraPDF> imprimir(std::vector<registroExpediente> r) {
    Reporte rep = nuevoReporte(configPrueba(), Empresa{"Tembrel - demo", "7 - Ana", ""});
    rep.pdf.agregarPagina();
    y0 = rep.pdf.y();
    ordenarRegistros(r);
    imprimirRegistros(rep, r);
    EXPECT_TRUE(escribirReporte(rep, ruta()).ok());
    return palabrasPDF(ruta());
  }
  std::string ruta() const { return tmp.en("e.pdf"); }

  std::deque<Fila> filas;
  CarpetaTemporal tmp;
  double y0 = 0;
};

// Borde superior de la celda de alto h en que se escribió la palabra, desde su línea base.
double arriba(const PalabraPDF& p, double h, double tamPt) {
  return lineaBase(p, tamPt) - baseEsperada(0, h, tamPt);
}

// Las palabras de las líneas que empiezan con "CONSULTA", como "CONSULTA <fecha>".
std::vector<std::string> encabezados(const std::vector<PalabraPDF>& ps) {
  std::vector<std::string> r;
  for (std::size_t i = 0; i + 1 < ps.size(); ++i)
    if (ps[i].texto == "CONSULTA") r.push_back("CONSULTA " + ps[i + 1].texto);
  return r;
}

}  // namespace

TEST_F(ImpresionExpediente, TresDiasConHuecoDe3mmSalvoAntesDelPrimero) {
  auto ps = imprimir({entrada("Receta #1", "2024-01-20 08:00:00", "uno"),
                      entrada("Nota #1", "2024-03-05 10:00:00", "dos"),
                      entrada("Nota #2", "2024-02-10 10:00:00", "tres")});
  EXPECT_EQ(encabezados(ps), (std::vector<std::string>{"CONSULTA 05/03/2024", "CONSULTA 10/02/2024",
                                                       "CONSULTA 20/01/2024"}));
  // El primero arriba del contenido, sin hueco; alto 8, 13 puntos.
  std::vector<double> tops;
  for (const PalabraPDF& p : ps)
    if (p.texto == "CONSULTA") tops.push_back(arriba(p, 8, 13));
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_NEAR(tops[0], y0, 0.05);
  // Entre dos encabezados: 8 del encabezado, el bloque de una entrada de un campo (7 + 2 + 5 + 3)
  // y el hueco de 3.
  EXPECT_NEAR(tops[1] - tops[0], 8 + 7 + 2 + 5 + 3 + 3, 0.05);
  EXPECT_NEAR(tops[2] - tops[1], 8 + 7 + 2 + 5 + 3 + 3, 0.05);
  // El valor del campo queda bajo su encabezado de día.
  EXPECT_NEAR(arriba(buscarPalabra(ps, "dos"), 5, 10), tops[0] + 8 + 7 + 2, 0.05);
}

TEST_F(ImpresionExpediente, MismoDiaUnEncabezadoYSinFechaAlFinalSinEncabezado) {
  auto ps = imprimir(
      {entrada("Sin fecha #1", "", "s1"), entrada("Receta #1", "2024-03-05 08:00:00", "r1"),
       entrada("Nota #1", "2024-03-05 17:00:00", "n1"), entrada("Rara #1", "2024-3-5", "x1"),
       entrada("Vieja #1", "1999-12-31 23:59:59", "v1")});
  // "2024-3-5" es mayor byte a byte que "2024-03-05": va primero, con su texto tal cual.
  EXPECT_EQ(encabezados(ps), (std::vector<std::string>{"CONSULTA 2024-3-5", "CONSULTA 05/03/2024",
                                                       "CONSULTA 31/12/1999"}));
  std::vector<std::string> orden;
  for (const PalabraPDF& p : ps)
    if (p.texto.size() == 2 && p.texto[0] != '#' && p.texto[1] == '1') orden.push_back(p.texto);
  EXPECT_EQ(orden, (std::vector<std::string>{"x1", "n1", "r1", "v1", "s1"}));
  // La entrada sin fecha sigue a la anterior sin hueco ni encabezado.
  double yv = arriba(buscarPalabra(ps, "v1"), 5, 10);
  double ys = arriba(buscarPalabra(ps, "s1"), 5, 10);
  EXPECT_NEAR(ys - yv, 5 + 3 + 7 + 2, 0.05);
}

TEST_F(ImpresionExpediente, SubentradasEnTablaConTituloDe2mm) {
  registroExpediente nota = entrada("Nota de evolución #1", "2024-03-05 10:00:00", "n");
  nota.tituloTabla = "Listado de notas adicionales";
  for (const char* t : {"Adicional B", "Adicional A"}) {
    registroExpediente sub;
    sub.etiqueta = "Nota adicional #9";
    sub.cols = {"_id", "Fecha", "Médico", "_id_nota", "Detalle", "_sort"};
    sub.row = &filas.emplace_back(
        Fila{{"_id", "9"}, {"Fecha", "hoy"}, {"Médico", "Ana"}, {"_id_nota", "1"}, {"Detalle", t}});
    nota.subRegistros.push_back(sub);
  }
  auto ps = imprimir({nota});
  PalabraPDF titulo = buscarPalabra(ps, "Listado");
  PalabraPDF valor = buscarPalabra(ps, "n");
  // Título en negrita de alto 2 justo después del bloque (campo de 5 y hueco de 3).
  EXPECT_NEAR(arriba(titulo, 2, 10), arriba(valor, 5, 10) + 5 + 3, 0.05);
  // Encabezado con las columnas visibles y dos filas en orden; sin la etiqueta de la subentrada.
  PalabraPDF fecha = buscarPalabra(ps, "Fecha");
  EXPECT_GT(fecha.yMin, titulo.yMax);
  EXPECT_NEAR(buscarPalabra(ps, "Médico").yMin, fecha.yMin, 0.05);
  EXPECT_NEAR(buscarPalabra(ps, "Detalle").yMin, fecha.yMin, 0.05);
  EXPECT_LT(buscarPalabra(ps, "B").yMin, buscarPalabra(ps, "A").yMin);
  std::string texto = textoPDF(ruta());
  EXPECT_EQ(texto.find("Nota adicional"), std::string::npos);
  EXPECT_EQ(texto.find("_id"), std::string::npos);
}

TEST_F(ImpresionExpediente, HistoriaClinicaPorSeccionesSinTituloDeTabla) {
  registroExpediente hc = entrada("Historia clínica #1", "2024-03-05 10:00:00", "h");
  hc.tituloTabla = "Listado de historia clínica";
  hc.conSecciones = true;
  for (auto [s, p] : {std::pair{"Antecedentes", "¿Fuma?"}, std::pair{"Signos", "Peso"}}) {
    registroExpediente sub;
    sub.etiqueta = s;
    sub.cols = {"Sección", "Pregunta", "Respuesta"};
    sub.row = &filas.emplace_back(Fila{{"Sección", s}, {"Pregunta", p}, {"Respuesta", "No"}});
    hc.subRegistros.push_back(sub);
  }
  auto ps = imprimir({hc});
  std::string texto = textoPDF(ruta());
  EXPECT_EQ(texto.find("Listado"), std::string::npos);
  EXPECT_LT(buscarPalabra(ps, "Antecedentes").yMin, buscarPalabra(ps, "Signos").yMin);
  EXPECT_LT(buscarPalabra(ps, "¿Fuma?").yMin, buscarPalabra(ps, "Peso").yMin);
}

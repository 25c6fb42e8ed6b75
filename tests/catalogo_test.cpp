/*
 * Checks how SQL text is split into a catalogue of named queries and how the catalogue database's
 * name is put into them. Parsing and quoting are checked on literal texts, while initQueries and
 * aplicarCentral work on globals shared by the whole test process. Since aplicarCentral rewrites
 * those texts in place, a test that alters them has to call initQueries before it ends, or later
 * tests would read the altered ones.
 */
#include "db/catalogo.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/sql_embebido.h"

// A marker is two dashes and a space at the start of a line; the rest of the line is the name,
// trailing blanks included, hence the key ending in two spaces. Text before the first marker, the
// nameless section and the blank one leave no entry.
TEST(ParsearQueries, SeccionesPorMarcador) {
  const std::string texto =
      "texto suelto antes del primer marcador\n"
      "-- uno\n"
      "  SELECT 1\n"
      "--no es marcador\n"
      "FROM t -- comentario al final\n"
      "\n"
      "-- \n"
      "SELECT 'sin nombre'\n"
      "-- vacia\n"
      "   \n"
      "\t\n"
      "-- espacios  \n"
      "SELECT 2\n"
      "-- uno\n"
      "SELECT 3";
  CatalogoQueries r = parsearQueries(texto);
  CatalogoQueries esperado = {{"espacios  ", "SELECT 2"}};
  esperado["uno"] = "SELECT 3";  // la última sección con el nombre gana
  EXPECT_EQ(r, esperado);

  // In the text above the second uno hides the first, so that body is parsed alone here: outer
  // blanks go, inner lines and the trailing comment stay.
  CatalogoQueries primero = parsearQueries("-- uno\n  SELECT 1\n--no es marcador\nFROM t -- c\n");
  EXPECT_EQ(primero.at("uno"), "SELECT 1\n--no es marcador\nFROM t -- c");
}

TEST(ParsearQueries, CRLFIgualQueLF) {
  const std::string lf = "-- a\nSELECT 1\nFROM x\n\n-- b\nSELECT 2\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += "\r\r";
    crlf += c;
  }
  EXPECT_EQ(parsearQueries(crlf), parsearQueries(lf));
  EXPECT_EQ(parsearQueries(lf).at("a"), "SELECT 1\nFROM x");
  EXPECT_TRUE(parsearQueries("").empty());
}

TEST(InitQueries, CargaLasConsultasDeAlcanceYSusModulos) {
  const CatalogoQueries& q = initQueries();
  for (const char* nombre : {"alcanceTotalesGeneral", "alcanceTotalesExpedientes",
                             "alcanceTotalesCaja", "alcanceTotalesAgenda"}) {
    ASSERT_TRUE(q.count(nombre)) << nombre;
    // rfind from position 0 is a prefix test: nothing, not even a blank, may come before SELECT.
    EXPECT_EQ(q.at(nombre).rfind("SELECT", 0), 0u) << nombre;
    EXPECT_EQ(q.at(nombre).find('?'), std::string::npos) << nombre;
  }
  std::map<Modulo, std::string> esperado = {{Modulo::General, "alcanceTotalesGeneral"},
                                            {Modulo::Expedientes, "alcanceTotalesExpedientes"},
                                            {Modulo::Agenda, "alcanceTotalesAgenda"},
                                            {Modulo::Caja, "alcanceTotalesCaja"}};
  EXPECT_EQ(queryPorModulo, esperado);
  // An unknown name gives an empty text, not an exception.
  EXPECT_EQ(textoQuery("noExiste"), "");
}

TEST(InitQueries, CadaRecursoTraeSusConsultasYSoloEllas) {
  const std::map<std::string, std::vector<std::string>> porRecurso = {
      {"general",
       {"obtenerDatosClinica", "obtenerListaMedicos", "obtenerListaPacientes",
        "obtenerDatosPaciente"}},
      {"expedientes",
       {"obtenerRecetas", "obtenerNotasEvolucion", "obtenerNotasAdicionales",
        "obtenerAnalisisClinicos", "obtenerEstudiosGabinete", "obtenerRegistrosCrecimiento",
        "obtenerRegistrosPrenatal", "obtenerVacunas", "obtenerImagenes", "obtenerDocumentos",
        "obtenerEnlaces", "obtenerHistoriasClinicas", "obtenerFormatos", "diagnosticosCIE10",
        "diagnosticosPersonalizados"}},
      {"caja", {"obtenerCargosGenerales", "obtenerCargos", "obtenerAbonos", "obtenerCotizaciones"}},
      {"agenda", {"obtenerCitas", "obtenerNoLaborables", "obtenerCitasdeControl"}},
  };
  const std::map<std::string, std::string_view> textos = {{"general", sql::generalSQL},
                                                          {"expedientes", sql::expedientesSQL},
                                                          {"caja", sql::cajaSQL},
                                                          {"agenda", sql::agendaSQL}};
  std::size_t total = 4;  // las de alcance
  for (const auto& [recurso, nombres] : porRecurso) {
    CatalogoQueries secciones = parsearQueries(textos.at(recurso));
    std::vector<std::string> encontrados;
    for (const auto& [nombre, texto] : secciones) encontrados.push_back(nombre);
    std::vector<std::string> esperados = nombres;
    // The catalogue is walked in key order, so the handwritten list is sorted to match it.
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(encontrados, esperados) << recurso;
    total += nombres.size();
  }
  // 4 + 4 + 15 + 4 + 3 = 30. A name repeated in two resources would leave the merged catalogue
  // smaller than this sum.
  EXPECT_EQ(initQueries().size(), total);
  EXPECT_EQ(total, 30u);
}

TEST(AplicarCentral, CambiaElPrefijoDelCatalogoPorElNombreCitado) {
  struct Caso {
    std::string texto, nombre, esperado;
  } casos[] = {
      {"FROM CENTRAL.PAISES P JOIN CENTRAL.ESTADOS", "CATALOGO2",
       "FROM `CATALOGO2`.PAISES P JOIN `CATALOGO2`.ESTADOS"},
      {"XCENTRAL.T central.t CENTRAL_X CENTRAL", "C2", "X`C2`.T central.t CENTRAL_X CENTRAL"},
      // lo insertado no se vuelve a buscar
      {"CENTRAL.A", "CENTRAL.CENTRAL", "`CENTRAL.CENTRAL`.A"},
      {"CENTRAL.CENTRAL.", "B", "`B`.`B`."},
      {"FROM CENTRAL.PAISES", "rev-central", "FROM `rev-central`.PAISES"},
      {"FROM CENTRAL.PAISES", "a`b", "FROM `a``b`.PAISES"},
      {"FROM CENTRAL.PAISES WHERE 1", "x`; DROP DATABASE y; -- ",
       "FROM `x``; DROP DATABASE y; -- `.PAISES WHERE 1"},
  };
  for (const auto& c : casos) EXPECT_EQ(reemplazarCentral(c.texto, c.nombre), c.esperado);

  queries = {{"q", "SELECT * FROM CENTRAL.PAISES"}};
  // An empty name and CENTRAL itself leave the text untouched, without quotes.
  aplicarCentral("");
  aplicarCentral("CENTRAL");
  EXPECT_EQ(queries.at("q"), "SELECT * FROM CENTRAL.PAISES");
  aplicarCentral("OTRA");
  EXPECT_EQ(queries.at("q"), "SELECT * FROM `OTRA`.PAISES");
  initQueries();
}

// A single ` becomes four: one opens, two stand for the one inside, one closes.
TEST(IdentificadorCitado, EntreAcentosGravesConLosDeDentroDobles) {
  struct Caso {
    std::string nombre, citado;
  } casos[] = {
      {"central", "`central`"},
      {"rev-central", "`rev-central`"},
      {"`", "````"},
      {"a``b", "`a````b`"},
      {"cen`tral;x", "`cen``tral;x`"},
      {"clínica ñ", "`clínica ñ`"},
      {"", "``"},
  };
  for (const auto& c : casos) EXPECT_EQ(identificadorCitado(c.nombre), c.citado) << c.nombre;
}

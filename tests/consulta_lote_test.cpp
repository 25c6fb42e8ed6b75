// Textos de las consultas por lote y qué códigos se reparten por sus bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/consulta_lote.h"

TEST(ConsultaLote, CadaListaLlevaLosMarcadoresDelLote) {
  struct Caso {
    std::string texto;
    std::size_t n;
    std::string esperado;
    std::size_t listas;
  } casos[] = {
      {"SELECT 1 WHERE A IN (?)", 1, "SELECT 1 WHERE A IN (?)", 1},
      {"SELECT 1 WHERE A IN (?)", 3, "SELECT 1 WHERE A IN (?,?,?)", 1},
      {"X IN (?) UNION ALL Y IN (?) ORDER BY 1", 2, "X IN (?,?) UNION ALL Y IN (?,?) ORDER BY 1",
       2},
      {"SELECT 1 WHERE A = ?", 4, "SELECT 1 WHERE A = ?", 0},
      {"A IN (?, ?) AND B IN (?)", 2, "A IN (?, ?) AND B IN (?,?)", 1},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(consultaDeLote(c.texto, c.n), c.esperado) << c.texto;
    EXPECT_EQ(listasDeLote(c.texto), c.listas) << c.texto;
  }
}

TEST(ConsultaLote, SoloSeRepartePorBytesUnCodigoSinOtroParecido) {
  struct Caso {
    std::string codigo;
    std::vector<std::string> lote;
    bool repartible;
  } casos[] = {
      {"P10", {"P10", "P11"}, true},
      {"P10", {"P10", "P10"}, true},    // el mismo código dos veces
      {"P10", {"P10", "p10"}, false},   // solo difieren en mayúsculas
      {"P10", {"P10", "P10 "}, false},  // ni en blancos finales
      {"P10 ", {"P10 "}, true},
      {" P10", {" P10", "P10"}, true},  // un blanco al principio sí cuenta
      {"Ñ1", {"Ñ1"}, false},            // fuera de ASCII, la colación decide
      {std::string("A\tB"), {"A\tB"}, false},
      {"", {"", "x"}, true},
  };
  for (const Caso& c : casos) {
    const auto i = std::find(c.lote.begin(), c.lote.end(), c.codigo) - c.lote.begin();
    EXPECT_EQ(codigosRepartibles(c.lote)[static_cast<std::size_t>(i)], c.repartible)
        << "\"" << c.codigo << "\"";
  }
}

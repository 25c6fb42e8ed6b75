// Corte de líneas: dónde se corta un texto por ancho, en espacios o en cualquier blanco.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/corte_lineas.h"

namespace {

// Anchos de prueba: 100 milésimas por carácter y 50 el espacio.
std::vector<std::uint16_t> anchosDePrueba() {
  std::vector<std::uint16_t> anchos(0x10000, 100);
  anchos[' '] = 50;
  return anchos;
}

// Las líneas del corte, con la última (que puede ser vacía) al final.
std::vector<std::u32string> lineas(std::u32string_view texto, long anchoMax, CorteEn corte) {
  static const std::vector<std::uint16_t> anchos = anchosDePrueba();
  std::vector<std::u32string> r;
  std::size_t ultima =
      cortarLineas(texto, anchos.data(), anchoMax, corte, [&](std::size_t a, std::size_t b) {
        r.emplace_back(texto.substr(a, b - a));
        return true;
      });
  r.emplace_back(texto.substr(ultima));
  return r;
}

using Lineas = std::vector<std::u32string>;

}  // namespace

TEST(CorteLineas, CortaTrasElUltimoBlancoQueCabeOAntesDelCaracterQueNoCabe) {
  struct Caso {
    std::u32string texto;
    long anchoMax;
    Lineas esperadas;
  } casos[] = {
      {U"", 400, {U""}},
      {U"aaaa", 400, {U"aaaa"}},
      {U"aaaaa", 400, {U"aaaa", U"a"}},
      {U"aaaaaaaaa", 400, {U"aaaa", U"aaaa", U"a"}},
      {U"aa aa aa", 400, {U"aa", U"aa", U"aa"}},
      {U"aaaa aa", 400, {U"aaaa", U"aa"}},  // el blanco que no cabe termina la línea
      {U"aaa  aaa", 400, {U"aaa ", U"aaa"}},
      {U"aa\nbb", 400, {U"aa", U"bb"}},
      {U"\n\n", 400, {U"", U"", U""}},
      {U"aaaaa\naa", 400, {U"aaaa", U"a", U"aa"}},
      {U"ab", 50, {U"a", U"b", U""}},        // nada cabe: un carácter por línea
      {U"a b", 50, {U"a", U"", U"b", U""}},  // el blanco cabe solo: una línea vacía
  };
  for (const Caso& c : casos) {
    for (CorteEn corte : {CorteEn::espacio, CorteEn::blanco}) {
      EXPECT_EQ(lineas(c.texto, c.anchoMax, corte), c.esperadas)
          << "caso " << (&c - casos)
          << (corte == CorteEn::espacio ? " en espacios" : " en blancos");
    }
  }
}

TEST(CorteLineas, EnEspaciosLosOtrosBlancosSonLetras) {
  struct Caso {
    std::u32string texto;
    long anchoMax;
    Lineas enEspacios, enBlancos;
  } casos[] = {
      {U"aa\u00A0aa aa", 400, {U"aa\u00A0a", U"a aa"}, {U"aa", U"aa", U"aa"}},
      {U"aa\taa", 300, {U"aa\t", U"aa"}, {U"aa", U"aa"}},
      {U"aa\u2003aaaa", 400, {U"aa\u2003a", U"aaa"}, {U"aa", U"aaaa"}},
      {U"aa\u3000aa\u205Faa", 400, {U"aa\u3000a", U"a\u205Faa"}, {U"aa", U"aa", U"aa"}},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(lineas(c.texto, c.anchoMax, CorteEn::espacio), c.enEspacios) << (&c - casos);
    EXPECT_EQ(lineas(c.texto, c.anchoMax, CorteEn::blanco), c.enBlancos) << (&c - casos);
  }
}

TEST(CorteLineas, SeDetieneCuandoLaLineaDevuelveFalso) {
  const std::vector<std::uint16_t> anchos = anchosDePrueba();
  const std::u32string texto = U"aaaa aaaa aaaa";
  std::vector<std::size_t> inicios;
  std::size_t ultima =
      cortarLineas(texto, anchos.data(), 400, CorteEn::espacio, [&](std::size_t a, std::size_t) {
        inicios.push_back(a);
        return inicios.size() < 2;
      });
  EXPECT_EQ(ultima, std::u32string::npos);
  EXPECT_EQ(inicios, (std::vector<std::size_t>{0, 5}));
}

/*
 * Pins down how numbers, strings and nested values turn into JSON text. Tables of input and
 * expected output cover two-decimal rounding, number formatting and string escaping, then whole
 * trees are written indented and compact. Non-finite numbers must come back as a failed result,
 * both alone and inside an object.
 */
#include "util/json_escritor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/numeros.h"

TEST(Redondeo, MitadesLejosDeCeroYMegabytes) {
  // 0.125 is exact in binary, so it is a true tie and moves away from zero to 0.13; 1.005 is
  // stored slightly below its decimal value, so it gives 1.0, not 1.01.
  struct Caso {
    double entrada, esperado;
  } casos[] = {{0.125, 0.13}, {-0.125, -0.13}, {1.005, 1.0}, {12.345678, 12.35},
               {0, 0},        {99.994, 99.99}, {2.5, 2.5}};
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(redondear2(c.entrada), c.esperado) << c.entrada;
  // 131072 / 1048576 = 0.125, the same tie, while 5248000 / 1048576 is about 5.0049 and drops to
  // 5.
  EXPECT_DOUBLE_EQ(bytesAMB(131072), 0.13);
  EXPECT_DOUBLE_EQ(bytesAMB(5248000), 5);
  EXPECT_DOUBLE_EQ(bytesAMB(0), 0);
}

TEST(JsonNumero, FormaMasCortaSinExponente) {
  struct Caso {
    double v;
    const char* texto;
  } casos[] = {{0, "0"},
               {100, "100"},
               {12.35, "12.35"},
               {0.13, "0.13"},
               {-3.5, "-3.5"},
               {1e21, "1000000000000000000000"},
               {1e-7, "0.0000001"},
               {5, "5"}};
  for (const auto& c : casos) EXPECT_EQ(jsonNumero(c.v).valor(), c.texto);
  EXPECT_FALSE(jsonNumero(std::nan("")).ok());
  EXPECT_FALSE(jsonNumero(std::numeric_limits<double>::infinity()).ok());
}

TEST(JsonTexto, EscapaHtmlControlesYUtf8Invalido) {
  struct Caso {
    std::string entrada, salida;
  } casos[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"comilla\" y \\", R"("comilla\" y \\")"},
      {"línea\nsalto\ttab\r", R"("línea\nsalto\ttab\r")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {"ñ¿¡—°₂😀", "\"ñ¿¡—°₂😀\""},
      {"\xff"
       "a\xc3",
       R"("\ufffda\ufffd")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
  };
  for (const auto& c : casos) EXPECT_EQ(jsonTexto(c.entrada), c.salida) << c.entrada;
}

TEST(EscribirJson, IndentadoConTabulaciones) {
  // JsonObjeto keeps insertion order (b, a, c, m), whereas JsonMapa comes out sorted with
  // uppercase first: A, a, z.
  JsonObjeto o{{"b", JsonLista{1, 2}},
               {"a", JsonLista{}},
               {"c", nullptr},
               {"m", JsonMapa{{"z", 1}, {"A", true}, {"a", "x"}}}};
  EXPECT_EQ(escribirJson(o, true).valor(),
            "{\n\t\"b\": [\n\t\t1,\n\t\t2\n\t],\n\t\"a\": [],\n\t\"c\": null,\n\t\"m\": {\n"
            "\t\t\"A\": true,\n\t\t\"a\": \"x\",\n\t\t\"z\": 1\n\t}\n}");
  EXPECT_EQ(escribirJson(o, false).valor(),
            R"({"b":[1,2],"a":[],"c":null,"m":{"A":true,"a":"x","z":1}})");
}

TEST(EscribirJson, NumeroNoFinitoEsError) {
  JsonObjeto o{{"x", std::nan("")}};
  auto r = escribirJson(o, true);
  // Must stop the test here, since the message is only meaningful on a failed result.
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.mensaje().find("NaN"), std::string::npos);
}

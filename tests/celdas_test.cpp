/*
 * Checks the conversions that turn values into text: one replaces what is not valid UTF-8 of up to
 * three bytes with U+FFFD, and the others write doubles and floats with the fewest digits that
 * identify the value. Each test runs a table of inputs through a function and compares exact
 * strings, with no state shared between tests.
 */
#include "db/celdas.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace std::string_literals;

// A valid four-byte sequence gives one replacement, but a broken sequence gives one per byte. The
// `s` suffix on the NUL case matters: without it the literal would end at the first zero byte.
TEST(SanearTextoPDF, ReemplazaPlanosSuplementariosYBytesInvalidos) {
  const std::string f = "\xEF\xBF\xBD";  // U+FFFD
  struct Caso {
    std::string entrada, esperado;
  } casos[] = {
      {"", ""},
      {"Ñandú °C O₂ €", "Ñandú °C O₂ €"},     // 2 y 3 bytes quedan
      {"a\xF0\x9F\x98\x80z", "a" + f + "z"},  // emoji: un solo reemplazo
      {"\xF4\x8F\xBF\xBF", f},                // U+10FFFF
      {"x\xFFy", "x" + f + "y"},              // byte suelto
      {"\xC3", f},                            // secuencia cortada al final
      {"\xE2\x82z", f + f + "z"},             // uno por byte de la secuencia rota
      {"\xC0\xAF", f + f},                    // forma larga
      {"\xED\xA0\x80", f + f + f},            // sustituto codificado
      {"\xF5\x80\x80\x80", f + f + f + f},    // fuera de Unicode
      {"a\0b\n\t"s, "a\0b\n\t"s},             // NUL y controles quedan
      {"\xEF\xBF\xBD", f},                    // el propio U+FFFD queda igual
  };
  for (const auto& c : casos) EXPECT_EQ(sanearTextoPDF(c.entrada), c.esperado) << c.entrada;
}

TEST(SanearTextoPDF, TextoGrandeConservaLargo) {
  std::string grande(1 << 20, 'x');
  grande[500000] = '\x80';
  std::string r = sanearTextoPDF(grande);
  // One invalid byte becomes the three bytes of U+FFFD, so the text grows by two. Looking at
  // position 500000 shows that what came before did not shift.
  EXPECT_EQ(r.size(), grande.size() + 2);
  EXPECT_EQ(r.substr(500000, 3), "\xEF\xBF\xBD");
}

TEST(TextoFlotante, FormaMasCortaConExponenteFueraDeRango) {
  // Plain notation covers decimal exponents from -4 to 5: 999999 and 0.0001 stay plain, 1000000
  // and 0.00001 do not. The exponent has a sign and at least two digits, and negative zero keeps
  // its sign.
  struct Caso {
    double v;
    const char* texto;
  } dobles[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-42.5, "-42.5"},
      {1000000, "1e+06"},
      {999999, "999999"},
      {123456.5, "123456.5"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {0.000123, "0.000123"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1e100, "1e+100"},
      {-2.5e-7, "-2.5e-07"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : dobles) EXPECT_EQ(textoDoble(c.v), c.texto) << c.texto;

  // Floats need their own table because widening to double first would expose extra digits.
  // 16777216 needs its eight digits to be told apart from neighbouring floats.
  struct CasoF {
    float v;
    const char* texto;
  } flotantes[] = {
      {0.1f, "0.1"},  // con precisión de float, no 0.10000000149011612
      {3.14f, "3.14"},     {1000000.0f, "1e+06"}, {16777216.0f, "1.6777216e+07"},
      {0.00001f, "1e-05"}, {-7.25f, "-7.25"},
  };
  for (const auto& c : flotantes) EXPECT_EQ(textoFloat(c.v), c.texto) << c.texto;
}

/*
 * Produces cell text: one function replaces characters that the PDF text does not keep, and two
 * write floating-point numbers. Both number functions ask std::to_chars for the shortest
 * scientific form, and darForma lays out those digits as a plain decimal or keeps the exponent.
 */
#include "db/celdas.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "util/utf8.h"

namespace {

const char kReemplazo[] = "\xEF\xBF\xBD";  // U+FFFD

// Acomoda los dígitos y el exponente de la forma científica más corta.
std::string darForma(const char* ini, const char* fin) {
  std::string cientifica(ini, fin);
  if (cientifica == "nan" || cientifica == "-nan") return "NaN";
  if (cientifica == "inf") return "+Inf";
  if (cientifica == "-inf") return "-Inf";
  std::string signo;
  std::size_t p = 0;
  if (cientifica[0] == '-') {
    signo = "-";
    p = 1;
  }
  // Infinities and NaN have already returned, so an 'e' is present.
  std::size_t e = cientifica.find('e');
  std::string digitos;
  // "1.25e+02" leaves "125" here, with exponent 2.
  for (std::size_t i = p; i < e; i++)
    if (cientifica[i] != '.') digitos += cientifica[i];
  int exponente = std::atoi(cientifica.c_str() + e + 1);
  if (exponente < -4 || exponente >= 6) return cientifica;  // ya trae dos dígitos de exponente
  std::string r;
  if (exponente < 0) {
    // "1.5e-03" has exponent -3: two zeros go before "15", giving 0.0015.
    r = "0." + std::string(static_cast<std::size_t>(-exponente - 1), '0') + digitos;
  } else {
    std::size_t enteros = static_cast<std::size_t>(exponente) + 1;
    if (digitos.size() <= enteros) {
      // "2e+03" needs four integer digits, so three zeros are added: 2000.
      r = digitos + std::string(enteros - digitos.size(), '0');
    } else {
      r = digitos.substr(0, enteros) + "." + digitos.substr(enteros);
    }
  }
  return signo + r;
}

}  // namespace

std::string sanearTextoPDF(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  recorrerUtf8(s, [&](char32_t cp, std::string_view bytes) {
    if (cp == kByteInvalido || cp >= 0x10000) {
      r += kReemplazo;
    } else {
      r.append(bytes);
    }
  });
  return r;
}

std::string textoDoble(double v) {
  char buf[64];
  // The longest shortest form of a double takes 24 characters, so 64 cannot run out.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return darForma(buf, res.ptr);
}

std::string textoFloat(float v) {
  char buf[64];
  // The float overload gives 0.1 for 0.1f; widening to double first would bring out extra digits.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return darForma(buf, res.ptr);
}

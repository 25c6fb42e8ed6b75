#include "db/celdas.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

const char kReemplazo[] = "\xEF\xBF\xBD";  // U+FFFD

// Largo de la secuencia UTF-8 válida que empieza en i, o 0 si el byte no inicia una.
std::size_t largoUTF8(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  auto cont = [&](std::size_t k, unsigned char lo, unsigned char hi) {
    return k < s.size() && b(k) >= lo && b(k) <= hi;
  };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1, 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : 0xBF;  // sin sustitutos
    return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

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
  std::size_t e = cientifica.find('e');
  std::string digitos;
  for (std::size_t i = p; i < e; i++)
    if (cientifica[i] != '.') digitos += cientifica[i];
  int exponente = std::atoi(cientifica.c_str() + e + 1);
  if (exponente < -4 || exponente >= 6) return cientifica;  // ya trae dos dígitos de exponente
  std::string r;
  if (exponente < 0) {
    r = "0." + std::string(static_cast<std::size_t>(-exponente - 1), '0') + digitos;
  } else {
    std::size_t enteros = static_cast<std::size_t>(exponente) + 1;
    if (digitos.size() <= enteros) {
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
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = largoUTF8(s, i);
    if (n == 0 || n == 4) {
      r += kReemplazo;
      i += n == 0 ? 1 : 4;
      continue;
    }
    r.append(s.substr(i, n));
    i += n;
  }
  return r;
}

std::string textoDoble(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return darForma(buf, res.ptr);
}

std::string textoFloat(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return darForma(buf, res.ptr);
}

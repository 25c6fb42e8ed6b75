#include "cli/medicos.h"

#include <charconv>

#include "util/formato.h"

namespace {

bool esBlanco(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string recortar(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && esBlanco(s[a])) a++;
  while (b > a && esBlanco(s[b - 1])) b--;
  return s.substr(a, b - a);
}

// Entero decimal con signo opcional dentro del rango de 64 bits.
bool enteroDecimal(const std::string& s, std::int64_t& v) {
  std::string t = s;
  if (!t.empty() && t[0] == '+') t = t.substr(1);
  if (t.empty() || t[0] == '+') return false;
  if (t[0] == '-' && t.size() == 1) return false;
  auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  return ec == std::errc() && fin == t.data() + t.size();
}

}  // namespace

Resultado<std::vector<std::int64_t>> parsearMedicos(const std::string& medicStr) {
  std::vector<std::int64_t> ids;
  std::size_t i = 0;
  while (true) {
    std::size_t coma = medicStr.find(',', i);
    std::string pieza =
        recortar(medicStr.substr(i, coma == std::string::npos ? std::string::npos : coma - i));
    if (!pieza.empty() && pieza != "0") {
      std::int64_t v = 0;
      if (!enteroDecimal(pieza, v) || v < 1) {
        return Error{"Error: ID de médico inválido: " + citar(pieza)};
      }
      ids.push_back(v);
    }
    if (coma == std::string::npos) break;
    i = coma + 1;
  }
  return ids;
}

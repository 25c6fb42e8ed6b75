/*
 * Generates repeatable sample data, one kind that resists compression and one that compresses
 * well.
 */
#include "ayuda/contenidos.h"

#include <cstdint>
#include <random>

std::string bytesAleatorios(std::size_t n, unsigned semilla) {
  std::mt19937_64 gen(semilla);
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t v = gen();
    // Each generated word gives eight bytes, lowest first. With n = 10, the second word fills only
    // the last two.
    for (std::size_t k = 0; k < 8 && i + k < n; k++) s[i + k] = static_cast<char>(v >> (8 * k));
  }
  return s;
}

std::string textoRepetido(std::size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; i++) {
    s += "Paciente " + std::to_string(i) + ": consulta de control, presión arterial normal.\n";
  }
  // The cut counts bytes, so the text can end in the middle of an accented character.
  s.resize(n);
  return s;
}

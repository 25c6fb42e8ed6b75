/*
 * Trims text as views without copying and parses integers strictly.
 */
#include "util/texto.h"

#include <charconv>

std::string_view recortarBlancos(std::string_view s) {
  while (!s.empty() && esBlancoAscii(s.front())) s.remove_prefix(1);
  while (!s.empty() && esBlancoAscii(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::int64_t> enteroDecimal(std::string_view s) {
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    // from_chars rejects '+' but accepts '-', so without this check "+-3" would read as -3.
    if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // Catches overflow, and leftovers as in "12x".
  if (ec != std::errc() || fin != s.data() + s.size()) return std::nullopt;
  return v;
}

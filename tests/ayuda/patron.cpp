/*
 * Matches by recursion: plain characters and digits advance in step, and each '*' tries every
 * possible length, starting with none. In "a12b" against "a*b", the star fails with "" and "1" and
 * succeeds with "12".
 */
#include "ayuda/patron.h"

#include <cctype>

namespace {

bool desde(const std::string& t, std::size_t i, const std::string& p, std::size_t j) {
  while (j < p.size()) {
    if (p[j] == '*') {
      for (std::size_t k = i; k <= t.size(); k++)
        if (desde(t, k, p, j + 1)) return true;
      return false;
    }
    if (i >= t.size()) return false;
    if (p[j] == '#' ? !std::isdigit(static_cast<unsigned char>(t[i])) : p[j] != t[i]) return false;
    i++;
    j++;
  }
  return i == t.size();
}

}  // namespace

bool coincide(const std::string& texto, const std::string& patron) {
  return desde(texto, 0, patron, 0);
}

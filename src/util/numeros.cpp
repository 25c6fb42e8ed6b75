/*
 * Rounds to two decimals and converts bytes: 1572864 gives 1.5.
 */
#include "util/numeros.h"

#include <cmath>

double redondear2(double v) {
  return std::round(v * 100) / 100;
}

double bytesAMB(std::uint64_t b) {
  return redondear2(static_cast<double>(b) / 1048576.0);
}

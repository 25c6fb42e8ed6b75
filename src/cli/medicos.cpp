/*
 * Walks the text from comma to comma, trims each piece and parses it as a decimal integer; the
 * first piece that is not a number of at least 1 ends the reading with an error.
 */
#include "cli/medicos.h"

#include "util/formato.h"
#include "util/texto.h"

Resultado<std::vector<std::int64_t>> parsearMedicos(const std::string& medicStr) {
  std::vector<std::int64_t> ids;
  std::size_t i = 0;
  while (true) {
    std::size_t coma = medicStr.find(',', i);
    std::string pieza(recortarBlancos(std::string_view(medicStr).substr(
        i, coma == std::string::npos ? std::string::npos : coma - i)));
    // "3, 0,,7" gives 3 and 7, and a lone "0" gives an empty list.
    if (!pieza.empty() && pieza != "0") {
      std::optional<std::int64_t> v = enteroDecimal(pieza);
      if (!v || *v < 1) return Error{"Error: ID de médico inválido: " + citar(pieza)};
      ids.push_back(*v);
    }
    if (coma == std::string::npos) break;
    i = coma + 1;
  }
  return ids;
}

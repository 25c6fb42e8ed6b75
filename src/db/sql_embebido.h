// Textos de las consultas incrustados desde sql/*.sql al compilar.
#pragma once

#include <string_view>

namespace sql {
extern const std::string_view generalSQL;
extern const std::string_view expedientesSQL;
extern const std::string_view cajaSQL;
extern const std::string_view alcanceSQL;
extern const std::string_view agendaSQL;
}  // namespace sql

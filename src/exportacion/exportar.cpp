#include "exportacion/exportar.h"

#include "run/estatus.h"

void exportarExpedientes(const std::string&, const std::vector<std::string>&,
                         const std::vector<std::int64_t>&, const std::string&) {
  logFatal("la exportación aún no está disponible en esta versión");
}

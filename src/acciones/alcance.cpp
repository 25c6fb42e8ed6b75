#include "acciones/alcance.h"

SalidaAccion consultarAlcance(const std::string&, const std::vector<std::string>&) {
  SalidaAccion r;
  r.codigo = 1;
  r.error = "Error: la acción alcance aún no está disponible\n";
  return r;
}

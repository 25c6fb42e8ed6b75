#include "acciones/estatus_accion.h"

#include "run/estatus.h"

SalidaAccion accionEstatus() {
  SalidaAccion r;
  Resultado<std::string> texto = serializarEstatus(consultarEstatus());
  if (!texto) {
    r.codigo = 1;
    r.error = "Error al serializar estatus:" + texto.mensaje() + "\n";
    return r;
  }
  r.salida = texto.valor() + "\n";
  return r;
}

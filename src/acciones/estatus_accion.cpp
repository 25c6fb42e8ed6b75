#include "acciones/estatus_accion.h"

#include "run/candado_exportacion.h"
#include "run/estatus.h"

namespace {

// Un registro "EN_PROCESO" sin nadie que tenga el candado de exportación es de un proceso que
// murió sin poder registrarlo (kill -9, falta de memoria, apagón): se deja "ERROR" y se guarda.
// Con el candado de mantenimiento tomado ninguna exportación escribe su primer estatus; si está
// ocupado o no se puede saber si alguien exporta, el registro queda como está.
Estatus repararSiInterrumpida(Estatus e) {
  Resultado<DescriptorArchivo> mantenimiento = tomarMantenimiento(0);
  if (!mantenimiento || !mantenimiento.valor().abierto()) return e;
  std::optional<bool> viva = algunaExportacionEnCurso();
  if (!viva || *viva) return e;
  // Se relee con todo tomado: la exportación pudo terminar entre la primera lectura y ahora.
  e = consultarEstatus();
  if (e.Estatus != EstadoExportacion::EnProceso) return e;
  e.Estatus = EstadoExportacion::Error;
  e.Mensaje = kMensajeInterrumpida;
  (void)escribirEstatus(e);  // si no se puede guardar, se informa igual
  return e;
}

}  // namespace

SalidaAccion accionEstatus() {
  SalidaAccion r;
  Estatus e = consultarEstatus();
  if (e.Estatus == EstadoExportacion::EnProceso) e = repararSiInterrumpida(std::move(e));
  Resultado<std::string> texto = serializarEstatus(e);
  if (!texto) {
    r.codigo = 1;
    r.error = "Error al serializar estatus:" + texto.mensaje() + "\n";
    return r;
  }
  r.salida = texto.valor() + "\n";
  return r;
}

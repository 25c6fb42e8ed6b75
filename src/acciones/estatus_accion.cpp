#include "acciones/estatus_accion.h"

#include "run/candado_exportacion.h"
#include "run/estatus.h"
#include "util/diagnostico.h"

namespace {

Estatus marcarInterrumpida(Estatus e) {
  e.Estatus = EstadoExportacion::Error;
  e.Mensaje = kMensajeInterrumpida;
  return e;
}

// e dice "EN_PROCESO" y, después de leerlo, nadie tenía el candado de exportación: es de un
// proceso que murió sin poder registrarlo (kill -9, falta de memoria, apagón). Se deja "ERROR" y se
// guarda con el candado de mantenimiento tomado, con el que ninguna exportación escribe su primer
// estatus. Si otra acción de mantenimiento lo tiene, el registro queda como está (la próxima
// consulta lo repara). Si el candado de mantenimiento no se puede usar, se informa reparado sin
// guardarlo: guardarlo podría pisar el primer registro de una exportación que empieza; aviso dice
// por qué no se guardó.
Estatus repararInterrumpida(Estatus e, std::string& aviso) {
  Resultado<IntentoMantenimiento> mantenimiento = intentarMantenimiento();
  if (!mantenimiento) {
    aviso = lineaDiagnostico("no se guardó la reparación del estatus: " + mantenimiento.mensaje());
    return marcarInterrumpida(std::move(e));
  }
  if (mantenimiento.valor().ocupado) return e;
  if (!mantenimiento.valor().fd.abierto()) return marcarInterrumpida(std::move(e));
  Resultado<Ocupacion> viva = algunaExportacionEnCurso();
  if (!viva || viva.valor() != Ocupacion::Libre) return e;
  // Se relee con todo tomado: la exportación pudo terminar entre la primera lectura y ahora.
  e = consultarEstatus();
  if (e.Estatus != EstadoExportacion::EnProceso) return e;
  e = marcarInterrumpida(std::move(e));
  (void)escribirEstatus(e);  // si no se puede guardar, se informa igual
  return e;
}

}  // namespace

SalidaAccion accionEstatus() {
  SalidaAccion r;
  Estatus e = consultarEstatus();
  if (e.Estatus == EstadoExportacion::EnProceso) {
    // Sin poder revisar el candado no se sabe si el registro es de una exportación viva.
    Resultado<Ocupacion> viva = algunaExportacionEnCurso();
    if (!viva) {
      r.codigo = 1;
      r.error = lineaDiagnostico(viva.mensaje());
      return r;
    }
    if (viva.valor() == Ocupacion::Libre) e = repararInterrumpida(std::move(e), r.error);
  }
  Resultado<std::string> texto = serializarEstatus(e);
  if (!texto) {
    r.codigo = 1;
    r.error += "Error al serializar estatus:" + texto.mensaje() + "\n";
    return r;
  }
  r.salida = texto.valor() + "\n";
  return r;
}

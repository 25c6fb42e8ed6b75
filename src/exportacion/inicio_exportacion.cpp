#include "exportacion/inicio_exportacion.h"

#include <chrono>

#include "run/candado_exportacion.h"
#include "run/estatus.h"
#include "run/reserva_disco.h"
#include "util/tiempo.h"

Estado iniciarExportacion(const PedidoExportacion& pedido) {
  Estatus primero;
  primero.DB = pedido.db;
  primero.Modulos = std::vector<std::string>{};
  for (const auto& m : pedido.textosModulos)
    if (m != "general") primero.Modulos->push_back(m);
  if (!pedido.medicoIDs.empty()) primero.Medicos = pedido.medicoIDs;
  primero.FechaInicio = fechaEstatus(std::chrono::system_clock::now());
  primero.Estatus = EstadoExportacion::EnProceso;
  primero.Mensaje = "Iniciando";
  // Otra exportación en esta carpeta: su estatus y su bitácora no se tocan.
  Estado candado = tomarCandadoExportacion(pedido.db);
  if (!candado) return candado;
  // Un borrado en curso termina antes de que esta exportación toque archivos; el primer
  // registro se escribe con el candado de mantenimiento tomado (ver la acción estatus).
  Resultado<DescriptorArchivo> mantenimiento = tomarMantenimiento(kEsperaMantenimiento);
  if (!mantenimiento) return mantenimiento.error();
  Estado reserva = reservarEspacio();
  if (!reserva) return reserva;
  guardarEstatus(primero);
  return exito();
}

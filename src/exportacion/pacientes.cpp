#include "exportacion/pacientes.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "documentos/documento_caja.h"
#include "documentos/documento_expediente.h"
#include "documentos/nombres_paciente.h"
#include "exportacion/turnos_pacientes.h"
#include "run/bitacora.h"
#include "run/estatus.h"
#include "util/archivos.h"
#include "util/formato.h"
#include "util/numeros.h"

double progresoPacientes(std::size_t i, std::size_t total) {
  // i counts from zero, so the first of three patients gives 33.33 and the last gives 100. total
  // must be above zero.
  return redondear2(static_cast<double>(i + 1) / static_cast<double>(total) * 100);
}

namespace {

// Las filas ya leídas de los pacientes de un lote, en su orden.
struct LotePacientes {
  std::vector<std::string> codigos;
  std::vector<std::unique_ptr<DatosExpediente>> expedientes;  // si se pidió "expedientes"
  std::vector<DatosCaja> cajas;                               // si se pidió "caja"
};

// Las filas de hasta n pacientes desde el ini de la lista: si pasan del tope de bytes de un lote,
// se descartan y se leen las de la primera mitad, y así hasta un solo paciente, que no tiene tope.
// Todas en la misma instantánea de la conexión. Devuelve el error de la primera sentencia que
// falla.
Resultado<LotePacientes> obtenerLote(const ContextoExportacion& ctx,
                                     const ResultadoConsulta& pacientes, std::size_t ini,
                                     std::size_t n) {
  for (;; n = (n + 1) / 2) {
    LotePacientes lote;
    for (std::size_t k = 0; k < n; ++k)
      lote.codigos.push_back(celdaDe(pacientes.rows[ini + k], "_codigo"));
    MedidaLote medida{ctx.bytesPorLote};
    if (ctx.modulos.contiene(Modulo::Expedientes)) {
      Estado e =
          obtenerExpedientes(ctx.db, lote.codigos, ctx.pacientesPorLote, medida, lote.expedientes);
      if (!e) return e.error();
    }
    if (ctx.modulos.contiene(Modulo::Caja) && !medida.excedido) {
      auto cajas = obtenerCajas(ctx.db, lote.codigos, ctx.pacientesPorLote, medida);
      if (!cajas) return cajas.error();
      lote.cajas = std::move(cajas).valor();
    }
    if (!medida.excedido) return lote;
  }
}

}  // namespace

void exportarPacientes(const ContextoExportacion& ctx, const ResultadoConsulta& pacientes) {
  const std::size_t total = pacientes.rows.size();
  actualizarEstatus([&] { estatus.PacientesTotal = static_cast<std::int64_t>(total); });
  logInfo(formatear("Iniciando exportación de %zu paciente(s)", total));
  if (total == 0) return;
  const bool expedientes = ctx.modulos.contiene(Modulo::Expedientes);
  const bool caja = ctx.modulos.contiene(Modulo::Caja);
  std::unordered_set<std::string> usadas;  // carpetas de pacientes de esta corrida

  // Este hilo corre las consultas de cada lote de pacientes y entrega uno a uno sus pacientes; los
  // de los turnos dibujan y escriben sus documentos en temporales de la carpeta de la exportación,
  // varios pacientes a la vez, y en el orden de la lista crean su carpeta, les dan su nombre y
  // dejan el avance en el estatus, mientras aquí se entregan los siguientes o se consulta el lote
  // siguiente. La conexión no sale de este hilo.
  // Una falla de los turnos vuelve aquí y este hilo termina la corrida; ante una suya, antes se
  // hace lo ya entregado, como en un solo hilo.
  const ConfigPDF& pdf = ctx.pdf;
  const Empresa& empresa = ctx.empresa;
  using Confirmacion = TurnosPacientes::Confirmacion;
  // Con varios hilos, un lote entero puede esperar a dibujarse: mientras se dibuja se consulta el
  // siguiente (sus filas ya están en memoria, acotadas por el tope de bytes del lote).
  TurnosPacientes turnos(ctx.hilosDibujo, ctx.pacientesPorLote);
  if (Estado e = turnos.arrancar(); !e) logFatal(e.error());
  for (std::size_t ini = 0; ini < total;) {
    // Las sentencias del lote quedan retenidas con su primer paciente, antes de sus líneas.
    turnos.empezar();
    Resultado<LotePacientes> leido =
        obtenerLote(ctx, pacientes, ini, std::min(ctx.pacientesPorLote, total - ini));
    if (!leido) logFatal(turnos.fallar(leido.error()));
    LotePacientes lote = std::move(leido).valor();
    for (std::size_t k = 0; k < lote.codigos.size(); ++k) {
      const std::size_t i = ini + k;
      const Fila& paciente = pacientes.rows[i];
      const std::string& codigo = celdaDe(paciente, "_codigo");
      const std::string& nombre = celdaDe(paciente, "Paciente");
      if (k > 0) turnos.empezar();
      std::string linea = formatear("[%zu/%zu] ", i + 1, total);
      linea += codigo;
      linea += " - ";
      linea += nombre;
      logInfo(linea);

      // Dos pacientes nunca comparten carpeta (códigos que solo difieren en "/" y "-").
      const std::string propio = nombreCarpetaPaciente(codigo, nombre);
      const std::string distinto = nombreCarpetaDistinta(propio, usadas);
      if (distinto != propio) {
        logInfo(formatear("Carpeta \"%s\" ya usada; el paciente %s va en \"%s\"", propio.c_str(),
                          codigo.c_str(), distinto.c_str()));
      }
      auto doc = std::make_shared<const DocumentoPaciente>(
          DocumentoPaciente{codigo, nombre, ctx.carpeta + "/" + distinto, ctx.carpeta});
      // La carpeta se crea en su turno, tras las líneas de arriba y antes de los documentos.
      turnos.agregarPaso([doc] { return crearCarpetas(doc->carpeta, kModoCarpetaPrivada); });
      if (expedientes) {
        // Las entradas se arman en el hilo que dibuja.
        std::shared_ptr<DatosExpediente> datos = std::move(lote.expedientes[k]);
        turnos.agregarDibujo([&pdf, &empresa, doc, datos]() -> Resultado<Confirmacion> {
          armarRegistros(*datos);
          Resultado<ReporteEscrito> r = escribirExpediente(pdf, empresa, *doc, *datos);
          if (!r) return r.error();
          auto escrito = std::make_shared<ReporteEscrito>(std::move(r).valor());
          return Confirmacion([escrito] { return confirmarReporte(*escrito); });
        });
      }
      if (caja) {
        auto datos = std::make_shared<const DatosCaja>(std::move(lote.cajas[k]));
        turnos.agregarDibujo([&pdf, &empresa, doc, datos]() -> Resultado<Confirmacion> {
          Resultado<ReporteEscrito> r = escribirCaja(pdf, empresa, *doc, *datos);
          if (!r) return r.error();
          auto escrita = std::make_shared<ReporteEscrito>(std::move(r).valor());
          return Confirmacion([escrita] { return confirmarCaja(*escrita); });
        });
      }
      turnos.agregarPaso([i, total] {
        return intentarActualizarEstatus([&] {
          estatus.Progreso = progresoPacientes(i, total);
          estatus.Mensaje = formatear("Exportando pacientes (%zu/%zu)", i + 1, total);
        });
      });
      if (Estado e = turnos.entregar(); !e) logFatal(e.error());
    }
    ini += lote.codigos.size();
  }
  if (Estado e = turnos.terminar(); !e) logFatal(e.error());
}

#include "exportacion/pacientes.h"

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
  return redondear2(static_cast<double>(i + 1) / static_cast<double>(total) * 100);
}

void exportarPacientes(const ContextoExportacion& ctx, const ResultadoConsulta& pacientes) {
  const std::size_t total = pacientes.rows.size();
  actualizarEstatus([&] { estatus.PacientesTotal = static_cast<std::int64_t>(total); });
  logInfo(formatear("Iniciando exportación de %zu paciente(s)", total));
  if (total == 0) return;
  const bool expedientes = ctx.modulos.contiene(Modulo::Expedientes);
  const bool caja = ctx.modulos.contiene(Modulo::Caja);
  std::unordered_set<std::string> usadas;  // carpetas de pacientes de esta corrida

  // Este hilo corre las consultas de cada paciente; los de los turnos dibujan y escriben sus
  // documentos en temporales de la carpeta de la exportación, varios pacientes a la vez, y en el
  // orden de la lista crean su carpeta, les dan su nombre y dejan el avance en el estatus,
  // mientras aquí se consultan los siguientes. La conexión no sale de este hilo.
  // Una falla de los turnos vuelve aquí y este hilo termina la corrida; ante una suya, antes se
  // hace lo ya entregado, como en un solo hilo.
  const ConfigPDF& pdf = ctx.pdf;
  const Empresa& empresa = ctx.empresa;
  using Confirmacion = TurnosPacientes::Confirmacion;
  TurnosPacientes turnos(ctx.hilosDibujo);
  if (Estado e = turnos.arrancar(); !e) logFatal(e.error());
  for (std::size_t i = 0; i < total; ++i) {
    const Fila& paciente = pacientes.rows[i];
    const std::string& codigo = celdaDe(paciente, "_codigo");
    const std::string& nombre = celdaDe(paciente, "Paciente");
    turnos.empezar();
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
      auto datos = std::make_shared<DatosExpediente>();
      if (Estado e = obtenerExpediente(ctx.db, codigo, *datos); !e)
        logFatal(turnos.fallar(e.error()));
      turnos.agregarDibujo([&pdf, &empresa, doc, datos]() -> Resultado<Confirmacion> {
        Resultado<ReporteEscrito> r = escribirExpediente(pdf, empresa, *doc, *datos);
        if (!r) return r.error();
        auto escrito = std::make_shared<ReporteEscrito>(std::move(r).valor());
        return Confirmacion([escrito] { return confirmarReporte(*escrito); });
      });
    }
    if (caja) {
      Resultado<DatosCaja> leida = obtenerCaja(ctx.db, codigo);
      if (!leida) logFatal(turnos.fallar(leida.error()));
      auto datos = std::make_shared<const DatosCaja>(std::move(leida).valor());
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
  if (Estado e = turnos.terminar(); !e) logFatal(e.error());
}

#include "exportacion/pacientes.h"

#include <unordered_set>

#include "expediente/documento_caja.h"
#include "expediente/documento_expediente.h"
#include "expediente/nombres_paciente.h"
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
  const bool expedientes = ctx.modulos.contiene(Modulo::Expedientes);
  const bool caja = ctx.modulos.contiene(Modulo::Caja);
  std::unordered_set<std::string> usadas;  // carpetas de pacientes de esta corrida

  for (std::size_t i = 0; i < total; ++i) {
    const Fila& paciente = pacientes.rows[i];
    const std::string& codigo = celdaDe(paciente, "_codigo");
    const std::string& nombre = celdaDe(paciente, "Paciente");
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
    const std::string carpeta = ctx.carpeta + "/" + distinto;
    if (Estado e = crearCarpetas(carpeta, kModoCarpetaPrivada); !e) logFatal(e.mensaje());
    if (expedientes) exportarExpedientePaciente(ctx, codigo, nombre, carpeta);
    if (caja) exportarCajaPaciente(ctx, codigo, nombre, carpeta);

    actualizarEstatus([&] {
      estatus.Progreso = progresoPacientes(i, total);
      estatus.Mensaje = formatear("Exportando pacientes (%zu/%zu)", i + 1, total);
    });
  }
}

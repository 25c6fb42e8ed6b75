#include "documentos/reportes_directos.h"

#include <functional>

#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "db/filtro_medicos.h"
#include "reportes/parrafos.h"
#include "reportes/tabla.h"
#include "run/bitacora.h"
#include "run/estatus.h"
#include "util/archivos.h"

namespace {

// Un reporte del módulo general: el mensaje que lo anuncia en el estatus y en la bitácora, su
// consulta, su título, la etiqueta de cada registro y su archivo en la carpeta de la exportación.
struct ReporteGeneral {
  const char* anuncio;
  const char* query;  // nulo: la lista de pacientes ya filtrada
  const char* titulo;
  const char* etiqueta;  // nula: una tabla de cuadrícula en lugar de párrafos
  const char* archivo;
};

// Los tres reportes del módulo general, en el orden en que se escriben.
constexpr ReporteGeneral kReportesGenerales[] = {
    {"Exportando clínica", "obtenerDatosClinica", "Clínica", "Clínica", "Clinica.pdf"},
    {"Exportando médicos", "obtenerListaMedicos", "Médicos", "Médico", "Medicos.pdf"},
    {"Exportando lista de pacientes", nullptr, "Pacientes", nullptr, "Pacientes.pdf"},
};

// Abre un reporte con su primera página y su título, lo dibuja con dibujar y lo guarda en ruta.
void reporteConTitulo(const ConfigPDF& cfg, const Empresa& comp, const std::string& titulo,
                      const std::function<void(Reporte&)>& dibujar, const std::string& ruta) {
  Reporte r = nuevoReporte(cfg, comp, ruta);
  r.pdf.agregarPagina();
  tituloGeneral(r, titulo);
  dibujar(r);
  guardarPDF(r, ruta);
}

// Dibuja en r la tabla de la sentencia s con cada fila según llega del servidor; una falla, también
// a mitad de las filas, termina por logFatal antes de guardar el reporte.
void tablaPorFilas(ConexionDB& db, const SentenciaSQL& s, Reporte& r) {
  TablaPorFilas tabla = empezarTabla(r, {});
  ReceptorFilas receptor{
      [&](const std::vector<std::string>& cols) { tabla = empezarTabla(r, cols); },
      [&](Fila fila) { agregarFilaTabla(tabla, fila); }};
  if (Estado e = ejecutarQueryPorFilas(db, s.texto, s.args, receptor); !e) logFatal(e.mensaje());
  terminarTabla(tabla);
}

// Deja mensaje en el estatus y en la bitácora.
void anunciar(const std::string& mensaje) {
  actualizarEstatus([&] { estatus.Mensaje = mensaje; });
  logInfo(mensaje);
}

}  // namespace

void exportarGeneral(const ContextoExportacion& ctx, const ResultadoConsulta& pacientes) {
  for (const ReporteGeneral& rg : kReportesGenerales) {
    anunciar(rg.anuncio);
    ResultadoConsulta leido;
    if (rg.query) leido = ejecutarQuery(ctx.db, textoQuery(rg.query));
    const ResultadoConsulta& res = rg.query ? leido : pacientes;
    reporteConTitulo(
        ctx.pdf, ctx.empresa, rg.titulo,
        [&](Reporte& r) {
          if (rg.etiqueta) {
            crearParrafosPdf(r, rg.etiqueta, res.cols, res.rows);
          } else {
            crearTablaPdf(r, res.cols, res.rows);
          }
        },
        ctx.carpeta + "/" + rg.archivo);
  }
}

void exportarAgenda(const ContextoExportacion& ctx) {
  anunciar("Exportando agenda");
  const std::string dirAgenda = ctx.carpeta + "/Agenda";
  if (Estado e = crearCarpetas(dirAgenda, kModoCarpetaPrivada); !e) logFatal(e.mensaje());

  for (const ReporteAgenda& ra : kReportesAgenda) {
    SentenciaSQL s = filtrarAgenda(textoQuery(ra.query), ra.columnaMedico, ctx.medicoIDs);
    reporteConTitulo(
        ctx.pdf, ctx.empresa, ra.titulo, [&](Reporte& r) { tablaPorFilas(ctx.db, s, r); },
        dirAgenda + "/" + ra.archivo);
  }
}

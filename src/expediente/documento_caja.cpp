/*
 * Builds one patient's cash document: four catalog queries run in turn with the patient code as
 * argument, and each result becomes a titled table in the same report, which is written to disk
 * last.
 */
#include "expediente/documento_caja.h"

#include <unistd.h>

#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "expediente/documento_expediente.h"
#include "expediente/nombres_paciente.h"
#include "reportes/tabla.h"

namespace {

const double kHuecoEntreSecciones = 3;

}  // namespace

void exportarCajaPaciente(const ContextoExportacion& ctx, const std::string& codigo,
                          const std::string& nombre, const std::string& carpeta) {
  // rutaCaja turns slashes in the code into dashes, so "A/1" gives "A-1 - Caja.pdf", while the
  // queries still receive "A/1" unchanged.
  const std::string ruta = rutaCaja(carpeta, codigo);
  Reporte rep = nuevoReporte(ctx.pdf, empresaPaciente(ctx.empresa, codigo, nombre), ruta);
  Documento& d = rep.pdf;
  d.agregarPagina();
  tituloGeneral(rep, "Caja");

  struct Seccion {
    const char* titulo;
    const char* query;
  };
  static const Seccion secciones[] = {{"Resumen", "obtenerCargosGenerales"},
                                      {"Cargos", "obtenerCargos"},
                                      {"Abonos", "obtenerAbonos"},
                                      {"Cotizaciones", "obtenerCotizaciones"}};
  bool primera = true;
  for (const Seccion& s : secciones) {
    ResultadoConsulta rc = ejecutarQuery(ctx.db, textoQuery(s.query), {codigo});
    // The gap goes only between sections, so the first table follows the general title directly.
    if (!primera) d.nuevaLinea(kHuecoEntreSecciones);
    primera = false;
    tituloDeTabla(rep, s.titulo);
    crearTablaPdf(rep, rc.cols, rc.rows);
  }

  (void)unlink(ruta.c_str());  // un archivo previo se borra; si no hay, no importa
  guardarPDF(rep, ruta);
}

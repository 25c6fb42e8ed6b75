/*
 * Reads the four result sets behind a patient's caja document and draws them as titled tables in
 * one PDF. One table of titles and query names drives both halves, so reading and drawing agree on
 * section order by index. Reading works on a lot of patients and needs the connection; drawing
 * uses only rows already in memory. The PDF is first written to a temporary and gets its final
 * name in a separate confirmation step, which must come after a successful write.
 */
#include "documentos/documento_caja.h"

#include <unistd.h>

#include <iterator>

#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "documentos/documento_expediente.h"
#include "documentos/nombres_paciente.h"
#include "reportes/tabla.h"

namespace {

const double kHuecoEntreSecciones = 3;

struct Seccion {
  const char* titulo;
  const char* query;
};
const Seccion kSecciones[] = {{"Resumen", "obtenerCargosGenerales"},
                              {"Cargos", "obtenerCargos"},
                              {"Abonos", "obtenerAbonos"},
                              {"Cotizaciones", "obtenerCotizaciones"}};
// The position in kSecciones is also the index into DatosCaja::secciones, so adding a section to
// one without the other stops the build.
static_assert(std::size(kSecciones) == std::tuple_size_v<decltype(DatosCaja::secciones)>);

}  // namespace

Resultado<std::vector<DatosCaja>> obtenerCajas(ConexionDB& db,
                                               const std::vector<std::string>& codigos,
                                               std::size_t marcadores, MedidaLote& medida) {
  // One slot per code is created up front; slot i belongs to codigos[i] through all four queries.
  std::vector<DatosCaja> datos(codigos.size());
  for (std::size_t s = 0; s < std::size(kSecciones); ++s) {
    auto r = consultarLote(db, textoQuery(kSecciones[s].query), codigos, marcadores, medida);
    if (!r) return r.error();
    // This early return counts as success but leaves later sections empty, so the caller must
    // check medida.excedido before using the rows.
    if (medida.excedido) return datos;
    for (std::size_t i = 0; i < codigos.size(); ++i)
      datos[i].secciones[s] = std::move(r.valor()[i]);
  }
  return datos;
}

Resultado<DatosCaja> obtenerCaja(ConexionDB& db, const std::string& codigo) {
  MedidaLote medida;
  auto r = obtenerCajas(db, {codigo}, kPacientesPorLote, medida);
  if (!r) return r.error();
  return std::move(r.valor().front());
}

Resultado<ReporteEscrito> escribirCaja(const ConfigPDF& pdf, const Empresa& empresa,
                                       const DocumentoPaciente& p, const DatosCaja& datos) {
  const std::string ruta = rutaCaja(p.carpeta, p.codigo);
  Reporte rep = nuevoReporte(pdf, empresaPaciente(empresa, p.codigo, p.nombre), ruta, p.temporales);
  Documento& d = rep.pdf;
  d.agregarPagina();
  tituloGeneral(rep, "Caja");
  for (std::size_t i = 0; i < std::size(kSecciones); ++i) {
    if (i > 0) d.nuevaLinea(kHuecoEntreSecciones);
    tituloDeTabla(rep, kSecciones[i].titulo);
    crearTablaPdf(rep, datos.secciones[i].cols, datos.secciones[i].rows);
  }

  return escribirEnTemporal(rep, ruta);
}

// Call it only with the result of a successful escribirCaja, since the rename relies on that
// temporary.
Estado confirmarCaja(ReporteEscrito& caja) {
  (void)unlink(caja.ruta.c_str());  // un archivo previo se borra; si no hay, no importa
  return confirmarReporte(caja);
}

Estado dibujarCaja(const ConfigPDF& pdf, const Empresa& empresa, const DocumentoPaciente& p,
                   const DatosCaja& datos) {
  Resultado<ReporteEscrito> r = escribirCaja(pdf, empresa, p, datos);
  if (!r) return r.error();
  return confirmarCaja(r.valor());
}

Estado exportarCajaPaciente(const ContextoExportacion& ctx, const std::string& codigo,
                            const std::string& nombre, const std::string& carpeta) {
  Resultado<DatosCaja> datos = obtenerCaja(ctx.db, codigo);
  if (!datos) return datos.error();
  // The empty last field means the temporary is written in carpeta itself, so that folder must
  // already exist.
  return dibujarCaja(ctx.pdf, ctx.empresa, {codigo, nombre, carpeta, ""}, datos.valor());
}

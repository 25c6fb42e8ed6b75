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
static_assert(std::size(kSecciones) == std::tuple_size_v<decltype(DatosCaja::secciones)>);

}  // namespace

DatosCaja obtenerCaja(ConexionDB& db, const std::string& codigo) {
  DatosCaja datos;
  for (std::size_t i = 0; i < std::size(kSecciones); ++i)
    datos.secciones[i] = ejecutarQuery(db, textoQuery(kSecciones[i].query), {codigo});
  return datos;
}

void dibujarCaja(const ConfigPDF& pdf, const Empresa& empresa, const DocumentoPaciente& p,
                 const DatosCaja& datos) {
  const std::string ruta = rutaCaja(p.carpeta, p.codigo);
  Reporte rep = nuevoReporte(pdf, empresaPaciente(empresa, p.codigo, p.nombre), ruta);
  Documento& d = rep.pdf;
  d.agregarPagina();
  tituloGeneral(rep, "Caja");
  for (std::size_t i = 0; i < std::size(kSecciones); ++i) {
    if (i > 0) d.nuevaLinea(kHuecoEntreSecciones);
    tituloDeTabla(rep, kSecciones[i].titulo);
    crearTablaPdf(rep, datos.secciones[i].cols, datos.secciones[i].rows);
  }

  (void)unlink(ruta.c_str());  // un archivo previo se borra; si no hay, no importa
  guardarPDF(rep, ruta);
}

void exportarCajaPaciente(const ContextoExportacion& ctx, const std::string& codigo,
                          const std::string& nombre, const std::string& carpeta) {
  dibujarCaja(ctx.pdf, ctx.empresa, {codigo, nombre, carpeta}, obtenerCaja(ctx.db, codigo));
}

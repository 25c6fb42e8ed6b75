/*
 * Sets up a PDF report and carries it through to a saved file. nuevoReporte prepares the document
 * and installs the header and footer as callbacks that the document runs for its pages. Saving
 * goes either in one step through guardarReporte, or in two: escribirEnTemporal writes everything,
 * then confirmarReporte gives the file its name.
 */
#include "reportes/reporte.h"

#include "run/bitacora.h"
#include "run/estatus.h"
#include "util/archivos.h"
#include "util/formato.h"

namespace {

// Takes 14 units of height (8 + 2 + 4), or 24 with a subtitle, which adds 3 + 7.
void encabezado(Documento& d, const ConfigPDF& cfg, const Empresa& comp, double pageW) {
  d.fijarFuente(cfg.FontName, EstiloFuente::negrita, 13);
  d.celda(0, 8, comp.Nombre, Avance::siguienteLinea, Alineacion::centro);
  if (!comp.Subtitulo.empty()) {
    d.nuevaLinea(3);
    d.fijarFuente(cfg.FontName, EstiloFuente::negrita, 12);
    d.celda(0, 7, comp.Subtitulo, Avance::siguienteLinea, Alineacion::centro);
  }
  d.nuevaLinea(2);
  d.fijarAnchoLinea(0.5);
  d.fijarColorDibujo(0, 0, 0);
  d.linea(cfg.MarginLeft, d.y(), pageW - cfg.MarginRight, d.y());
  d.nuevaLinea(4);
}

void pie(Documento& d, const ConfigPDF& cfg, const Empresa& comp, double pageH) {
  // With the default FooterH of 20, this starts 5 below the cut line, so the footer stays clear of
  // the content.
  d.fijarXY(d.margenIzq(), pageH - 15);
  d.fijarFuente(cfg.FontName, EstiloFuente::regular, 9);
  if (!comp.Footer.empty()) d.celda(0, 5, comp.Footer, Avance::siguienteLinea, Alineacion::centro);
  // {nb} must match the alias set in nuevoReporte; the page total is not known yet here.
  d.celdaConTotalPaginas(0, 5, formatear("Página %d/{nb}", d.pagina()), Avance::derecha,
                         Alineacion::centro);
}

}  // namespace

Reporte nuevoReporte(const ConfigPDF& cfg, const Empresa& comp, const std::string& destino,
                     const std::string& carpetaTemporal) {
  Reporte r{.pdf = Documento(cfg.Orientacion, cfg.Unidad, cfg.Tamaño, cfg.FontDir),
            .cfg = cfg,
            .comp = comp};
  Documento& d = r.pdf;
  d.fijarDestino(destino, kModoArchivoPrivado, carpetaTemporal);
  // Only this family is registered, so cfg.FontName has to name it.
  d.registrarFuente("LiberationSerif", EstiloFuente::regular, "assets/LiberationSerif-Regular.ttf");
  d.registrarFuente("LiberationSerif", EstiloFuente::negrita, "assets/LiberationSerif-Bold.ttf");
  d.registrarFuente("LiberationSerif", EstiloFuente::cursiva, "assets/LiberationSerif-Italic.ttf");
  d.registrarFuente("LiberationSerif", EstiloFuente::negritaCursiva,
                    "assets/LiberationSerif-BoldItalic.ttf");
  d.fijarMargenes(cfg.MarginLeft, 10, cfg.MarginRight);
  d.fijarSaltoAutomatico(true, cfg.FooterH);
  r.pageW = d.anchoPagina();
  r.pageH = d.altoPagina();
  // A page 216 wide with margins of 15 leaves 186.
  r.usable = r.pageW - cfg.MarginLeft - cfg.MarginRight;
  double pageW = r.pageW, pageH = r.pageH;
  // Both callbacks capture copies, not references to r, because the Reporte is returned by value
  // and a reference to the local could dangle.
  d.fijarEncabezado([cfg, comp, pageW](Documento& doc) { encabezado(doc, cfg, comp, pageW); });
  d.fijarPie([cfg, comp, pageH](Documento& doc) { pie(doc, cfg, comp, pageH); });
  d.fijarAliasTotalPaginas("{nb}");
  return r;
}

void tituloGeneral(Reporte& r, const std::string& title) {
  Documento& d = r.pdf;
  d.fijarFuente(r.cfg.FontName, EstiloFuente::negrita, 13);
  d.celda(0, 8, title, Avance::siguienteLinea, Alineacion::centro);
  d.nuevaLinea(3);
  d.fijarAnchoLinea(0.4);
  d.linea(r.cfg.MarginLeft, d.y(), r.pageW - r.cfg.MarginRight, d.y());
  d.nuevaLinea(6);
  d.fijarFuente(r.cfg.FontName, EstiloFuente::regular, r.cfg.FontSize);
}

Estado escribirReporte(Reporte& r, const std::string& ruta) {
  return r.pdf.guardar(ruta, kModoArchivoPrivado);
}

Estado guardarReporte(Reporte& r, const std::string& ruta) {
  Estado e = escribirReporte(r, ruta);
  if (!e) return e;
  logInfo(formatear("Generado: %s", ruta.c_str()));
  return exito();
}

Resultado<ReporteEscrito> escribirEnTemporal(Reporte& r, const std::string& ruta) {
  Resultado<ArchivoTemporal> a = r.pdf.escribirEnTemporal();
  if (!a) return a.error();
  // The temporary file moves into the result; ruta is only kept until confirmarReporte uses it.
  return ReporteEscrito{std::move(a).valor(), ruta};
}

Estado confirmarReporte(ReporteEscrito& r) {
  // Logging comes after the rename succeeds, so the log names only files that took their final
  // name.
  if (Estado e = r.archivo.confirmar(r.ruta, kModoArchivoPrivado); !e) return e;
  logInfo(formatear("Generado: %s", r.ruta.c_str()));
  return exito();
}

void guardarPDF(Reporte& r, const std::string& ruta) {
  if (Estado e = guardarReporte(r, ruta); !e) logFatal(e.error());
}

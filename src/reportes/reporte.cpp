#include "reportes/reporte.h"

#include "run/bitacora.h"
#include "run/estatus.h"
#include "util/formato.h"

namespace {

void encabezado(Documento& d, const ConfigPDF& cfg, const Empresa& comp, double pageW) {
  fijarFuente(d, cfg.FontName, "B", 13);
  celda(d, 0, 8, comp.Nombre, 1, 'C');
  if (!comp.Subtitulo.empty()) {
    nuevaLinea(d, 3);
    fijarFuente(d, cfg.FontName, "B", 12);
    celda(d, 0, 7, comp.Subtitulo, 1, 'C');
  }
  nuevaLinea(d, 2);
  fijarAnchoLinea(d, 0.5);
  fijarColorDibujo(d, 0, 0, 0);
  linea(d, cfg.MarginLeft, d.y, pageW - cfg.MarginRight, d.y);
  nuevaLinea(d, 4);
}

void pie(Documento& d, const ConfigPDF& cfg, const Empresa& comp, double pageH) {
  fijarXY(d, d.margenIzq, pageH - 15);
  fijarFuente(d, cfg.FontName, "", 9);
  if (!comp.Footer.empty()) celda(d, 0, 5, comp.Footer, 1, 'C');
  celdaConTotalPaginas(d, 0, 5, formatear("Página %d/{nb}", d.pagina), 0, 'C');
}

}  // namespace

Reporte nuevoReporte(const ConfigPDF& cfg, const Empresa& comp) {
  Reporte r;
  r.cfg = cfg;
  r.comp = comp;
  r.pdf = crearDocumento(cfg.Orientacion, cfg.Unidad, cfg.Tamaño, cfg.FontDir);
  Documento& d = *r.pdf;
  registrarFuente(d, "LiberationSerif", "", "assets/LiberationSerif-Regular.ttf");
  registrarFuente(d, "LiberationSerif", "B", "assets/LiberationSerif-Bold.ttf");
  registrarFuente(d, "LiberationSerif", "I", "assets/LiberationSerif-Italic.ttf");
  registrarFuente(d, "LiberationSerif", "BI", "assets/LiberationSerif-BoldItalic.ttf");
  fijarMargenes(d, cfg.MarginLeft, 10, cfg.MarginRight);
  fijarSaltoAutomatico(d, true, cfg.FooterH);
  r.pageW = d.anchoPag;
  r.pageH = d.altoPag;
  r.usable = r.pageW - cfg.MarginLeft - cfg.MarginRight;
  double pageW = r.pageW, pageH = r.pageH;
  fijarEncabezado(d, [cfg, comp, pageW](Documento& doc) { encabezado(doc, cfg, comp, pageW); });
  fijarPie(d, [cfg, comp, pageH](Documento& doc) { pie(doc, cfg, comp, pageH); });
  fijarAliasTotalPaginas(d, "{nb}");
  return r;
}

void tituloGeneral(const Reporte& r, const std::string& title) {
  Documento& d = *r.pdf;
  fijarFuente(d, r.cfg.FontName, "B", 13);
  celda(d, 0, 8, title, 1, 'C');
  nuevaLinea(d, 3);
  fijarAnchoLinea(d, 0.4);
  linea(d, r.cfg.MarginLeft, d.y, r.pageW - r.cfg.MarginRight, d.y);
  nuevaLinea(d, 6);
  fijarFuente(d, r.cfg.FontName, "", r.cfg.FontSize);
}

Estado escribirReporte(const Reporte& r, const std::string& ruta) {
  return guardarDocumento(*r.pdf, ruta);
}

void guardarPDF(const Reporte& r, const std::string& ruta) {
  Estado e = escribirReporte(r, ruta);
  if (!e) logFatal(e.mensaje());
  logInfo(formatear("Generado: %s", ruta.c_str()));
}

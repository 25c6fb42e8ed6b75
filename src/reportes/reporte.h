// Marco de los reportes: configuración, encabezado y pie de página, título y guardado.
#pragma once

#include <string>

#include "pdf/documento.h"
#include "util/archivo_temporal.h"
#include "util/resultado.h"

// Ajustes de diseño de todos los reportes (valores fijos).
struct ConfigPDF {
  OrientacionPagina Orientacion = OrientacionPagina::vertical;
  UnidadMedida Unidad = kMilimetro;
  TamanoPagina Tamaño = kCarta;
  std::string FontDir;  // vacío: la carpeta de trabajo
  double MarginLeft = 15;
  double MarginRight = 15;
  double FooterH = 20;
  double LineH = 5;
  std::string FontName = "LiberationSerif";
  double FontSize = 10;
  double CellPadding = 1;
};

// Textos del marco de página.
struct Empresa {
  std::string Nombre;     // primera línea del encabezado
  std::string Subtitulo;  // segunda línea opcional
  std::string Footer;     // línea opcional sobre el número de página
};

// Un reporte en construcción, dueño de su documento: se pasa por referencia.
struct Reporte {
  Documento pdf;
  ConfigPDF cfg;
  Empresa comp;
  double pageW = 0, pageH = 0;
  double usable = 0;  // pageW - MarginLeft - MarginRight
};

// Abre un reporte sin página; el llamador agrega la primera con agregarPagina. destino es el
// archivo donde se guardará: cada página terminada va desde ya a un temporal en su carpeta
// (vacío: a un temporal anónimo, que se copia al guardar), o a uno en carpetaTemporal, del mismo
// sistema de archivos, si la carpeta de destino aún no existe.
Reporte nuevoReporte(const ConfigPDF& cfg, const Empresa& comp, const std::string& destino = "",
                     const std::string& carpetaTemporal = "");

// Imprime un título centrado con su regla en la posición actual.
void tituloGeneral(Reporte& r, const std::string& title);

// La línea de corte de página: pageH - FooterH.
inline double lineaCorte(const Reporte& r) {
  return r.pageH - r.cfg.FooterH;
}

// Cierra el reporte y lo escribe en ruta; devuelve el error del documento o del sistema.
Estado escribirReporte(Reporte& r, const std::string& ruta);

// Cierra, escribe y registra "Generado: <ruta>"; devuelve el error del documento o del sistema
// sin registrar nada.
Estado guardarReporte(Reporte& r, const std::string& ruta);

// Un reporte escrito entero en su temporal, que aún no toma su nombre.
struct ReporteEscrito {
  ArchivoTemporal archivo;
  std::string ruta;  // el nombre que tomará
};

// Cierra el reporte y lo escribe en su temporal, sin darle su nombre ruta ni registrar nada.
Resultado<ReporteEscrito> escribirEnTemporal(Reporte& r, const std::string& ruta);

// Da al temporal su nombre y registra "Generado: <ruta>"; ante una falla no queda temporal y no
// registra nada.
Estado confirmarReporte(ReporteEscrito& r);

// Como guardarReporte, pero ante cualquier falla termina con logFatal (el flujo principal).
void guardarPDF(Reporte& r, const std::string& ruta);

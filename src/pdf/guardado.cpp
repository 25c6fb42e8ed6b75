// Cierre del documento, armado del archivo PDF y escritura en disco.
#include <cstdio>

#include "pdf/documento.h"
#include "pdf/serializacion.h"
#include "util/archivos.h"

namespace {

const int kNivelFlate = kNivelFlatePaginas;

// Reemplaza cada marca del total de páginas por los glifos de los dígitos de total.
std::string reemplazarTotal(const Documento& d, const std::string& contenido, int total) {
  // Each mark is two bytes, 0x01 and a letter giving the font's index ('A' is 0). It becomes four
  // hex digits per decimal digit, so a total of 12 adds eight characters. The document is const
  // here, so the digit glyphs must already be in the font's recorded usage.
  if (contenido.find(kMarcaTotal) == std::string::npos) return contenido;
  std::string digitos = std::to_string(total);
  std::string salida;
  salida.reserve(contenido.size() + 16);
  for (std::size_t i = 0; i < contenido.size(); ++i) {
    // A mark byte at the very end has no font letter after it and is copied unchanged.
    if (contenido[i] != kMarcaTotal || i + 1 >= contenido.size()) {
      salida.push_back(contenido[i]);
      continue;
    }
    const FuenteRegistrada& f = d.fuentes[static_cast<std::size_t>(contenido[i + 1] - 'A')];
    char buf[8];
    for (char c : digitos) {
      std::snprintf(buf, sizeof(buf), "%04X", f.ttf->gidPorCar[static_cast<unsigned char>(c)]);
      salida += buf;
    }
    // Skips the font letter, which must not reach the output.
    ++i;
  }
  return salida;
}

// Cierra el documento: pie de la última página (o una página si no hay ninguna).
void cerrar(Documento& d) {
  // Makes closing repeatable: a second call returns at once and does not draw the last footer
  // again.
  if (d.cerrado || d.error) return;
  // A document with no pages gets one, so the page tree is not empty.
  if (d.pagina == 0) agregarPagina(d);
  if (d.error) return;
  if (d.pie) {
    // The flag is raised only while the footer hook runs.
    d.enPie = true;
    d.pie(d);
    d.enPie = false;
  }
  terminarPagina(d);
  if (d.error) return;
  d.cerrado = true;
}

}  // namespace

Resultado<std::string> generarPDF(Documento& d) {
  cerrar(d);
  esperarPaginas(d);
  // Checked after closing, because the page and footer hooks run there can still record an error.
  if (d.error) return Error{*d.error};
  // Negative window bits select raw Deflate; flujoPagina adds the zlib header and checksum itself.
  if (!d.compresor) d.compresor = compresorDelHilo(kNivelFlatePaginas, -15);

  EscritorObjetos w;
  w.salida.reserve(64 * 1024);
  // The four bytes above 127 in the second line mark the file as binary for transfer tools.
  w.salida += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // These numbers are reserved before anything is written because pages refer to their parent and
  // resources, whose bodies come later.
  int catalogo = w.reservar();
  int paginas = w.reservar();
  int recursos = w.reservar();
  int info = w.reservar();

  // Fuentes usadas, en el orden en que se registraron.
  std::string dicFuentes;
  for (std::size_t i = 0; i < d.fuentes.size(); ++i) {
    const FuenteRegistrada& f = d.fuentes[i];
    // Unused fonts are left out but still count in the numbering: if only the first and third are
    // used, the names are /F1 and /F3.
    if (f.uso.usado.empty()) continue;
    auto n = escribirFuenteSubconjunto(w, *f.ttf, f.uso, kNivelFlate);
    if (!n) {
      // Recording the failure in the document makes later attempts return it too.
      fijarError(d, n.mensaje());
      return n.error();
    }
    dicFuentes += " /F";
    agregarEntero(dicFuentes, static_cast<long long>(i) + 1);
    dicFuentes.push_back(' ');
    agregarEntero(dicFuentes, n.valor());
    dicFuentes += " 0 R";
  }

  std::vector<int> nums;
  // The total is known only now, with all pages finished, so the marks are resolved during this
  // loop.
  int total = static_cast<int>(d.paginas.size());
  auto reemplazar = [&](const std::string& resto) { return reemplazarTotal(d, resto, total); };
  for (const PaginaComprimida& contenido : d.paginas) {
    int pagina = w.reservar(), flujo = w.reservar();
    nums.push_back(pagina);
    w.abrir(pagina);
    w.salida += "<</Type /Page /Parent ";
    agregarEntero(w.salida, paginas);
    w.salida += " 0 R /Resources ";
    agregarEntero(w.salida, recursos);
    w.salida += " 0 R /Contents ";
    agregarEntero(w.salida, flujo);
    w.salida += " 0 R>>\n";
    w.cerrar();
    Resultado<std::string> zlib = flujoPagina(contenido, kNivelFlate, *d.compresor, reemplazar);
    if (!zlib) return zlib.error();
    w.flujoComprimido(flujo, "", zlib.valor());
  }

  w.abrir(catalogo);
  w.salida += "<</Type /Catalog /Pages ";
  agregarEntero(w.salida, paginas);
  w.salida += " 0 R>>\n";
  w.cerrar();

  w.abrir(paginas);
  // MediaBox sits on the root node and is inherited by the pages. Sizes are converted to points:
  // 210 mm with k = 72/25.4 gives about 595.28.
  w.salida += "<</Type /Pages /Count ";
  agregarEntero(w.salida, total);
  w.salida += " /MediaBox [0 0 ";
  agregarNumero(w.salida, d.anchoPag * d.k);
  w.salida.push_back(' ');
  agregarNumero(w.salida, d.altoPag * d.k);
  w.salida += "] /Kids [";
  for (std::size_t i = 0; i < nums.size(); ++i) {
    if (i) w.salida.push_back(' ');
    agregarEntero(w.salida, nums[i]);
    w.salida += " 0 R";
  }
  w.salida += "]>>\n";
  w.cerrar();

  w.abrir(recursos);
  w.salida += "<</ProcSet [/PDF /Text] /Font <<" + dicFuentes + " >>>>\n";
  w.cerrar();

  w.abrir(info);
  w.salida += "<</Producer (exportador)>>\n";
  w.cerrar();

  w.terminar(catalogo, info);
  // The move is explicit because a member of a local object would otherwise be copied, duplicating
  // the whole PDF.
  return std::move(w.salida);
}

Estado guardarDocumento(Documento& d, const std::string& ruta) {
  auto pdf = generarPDF(d);
  // The destination is touched only once the whole PDF exists in memory, so a failed build leaves
  // it alone.
  if (!pdf) return pdf.error();
  return reemplazarArchivo(ruta, pdf.valor(), 0640);
}

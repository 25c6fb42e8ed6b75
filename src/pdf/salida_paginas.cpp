/*
 * Streams finished pages into a temporary file and leaves for the end what depends on the whole
 * document. agregar splits off the footer, queues the rest for background compression and writes
 * out the pages that come back; terminar drains the queue, then writes fonts, footers, catalog,
 * page tree, resources and xref. Object numbers are reserved ahead, so pages can refer to a tree
 * and resources written later. The first error is kept in error_ and stops later calls. confirmar,
 * soltar and leer need a successful terminar before them.
 */
#include "pdf/salida_paginas.h"

#include <cstdio>

#include "pdf/diccionario_pdf.h"

SalidaPaginas::SalidaPaginas(std::string destino, unsigned modo, std::string carpetaTemporal)
    : destino_(std::move(destino)), modo_(modo), carpetaTemporal_(std::move(carpetaTemporal)) {}

void SalidaPaginas::fallar(const std::string& mensaje) {
  if (!error_) error_ = mensaje;
}

// Runs on the first agregar, so terminar needs at least one page added before it. The four shared
// objects take numbers 1 to 4 here, ahead of the pages that refer to them.
bool SalidaPaginas::abrir() {
  if (archivo_) return true;
  Resultado<ArchivoTemporal> a = ArchivoTemporal::crearEn(carpetaTemporal_, destino_, modo_);
  if (!a) {
    fallar(a.mensaje());
    return false;
  }
  archivo_.emplace(std::move(a).valor());
  w_.salida = AnexadorArchivo(archivo_->fd(), destino_, kBuferPdf);
  w_.salida += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  catalogo_ = w_.reservar();
  arbol_ = w_.reservar();
  recursos_ = w_.reservar();
  info_ = w_.reservar();
  return true;
}

std::string SalidaPaginas::agregar(std::string contenido, std::size_t inicioPie) {
  if (error_ || !abrir()) {
    contenido.clear();
    return contenido;
  }
  std::string_view pie;
  if (inicioPie != std::string::npos && inicioPie < contenido.size())
    pie = std::string_view(contenido).substr(inicioPie);
  // A page without a footer is registered too, as an empty one, so footer indexes stay equal to
  // page indexes.
  if (Estado e = pies_.agregar(pie); !e) {
    fallar(e.mensaje());
    contenido.clear();
    return contenido;
  }
  // pie is a view into contenido, so the cut comes only after the footer was handed over. With 900
  // bytes and inicioPie 860, 40 go to pies_ and 860 to the compressor.
  if (!pie.empty()) contenido.resize(inicioPie);
  std::string libre = fondo_.encolar(std::move(contenido));
  escribirListas(false);
  return libre;
}

void SalidaPaginas::escribirListas(bool todas) {
  Estado e = fondo_.recoger(todas, [this](std::string&& zlib) { escribirPagina(std::move(zlib)); });
  if (!e) fallar(e.mensaje());
  // Appending to the writer returns no status, so its stored error is picked up here after the
  // batch.
  if (!error_)
    if (!w_.estado()) fallar(w_.estado().mensaje());
}

void SalidaPaginas::escribirPagina(std::string&& zlib) {
  // The count of pages written so far is this page's index, so pages must arrive in the order
  // agregar received them.
  bool conPie = pies_.tienePie(objPagina_.size());
  ObjetoPDF pagina = w_.reservar(), flujo = w_.reservar();
  ObjetoPDF pie = conPie ? w_.reservar() : ObjetoPDF{};
  objPagina_.push_back(pagina);
  escribirObjetoDiccionario(w_, pagina, [&](DiccionarioPDF& d) {
    d.nombre("Type", "Page").referencia("Parent", arbol_).referencia("Resources", recursos_);
    if (conPie)
      d.arreglo("Contents", [&](ArregloPDF& a) { a.referencia(flujo).referencia(pie); });
    else
      d.referencia("Contents", flujo);
  });
  w_.flujoComprimido(flujo, "", zlib);
}

Estado SalidaPaginas::terminar(const CierreDocumento& cierre) {
  if (!error_) escribirListas(true);
  if (error_) return Error{*error_};
  Resultado<std::vector<FuenteEscrita>> fuentes = cierre.escribirFuentes(w_);
  if (!fuentes) {
    fallar(fuentes.mensaje());
    return fuentes.error();
  }
  // The queue is drained by now, so this is the final page count that footers and /Count show.
  const int total = static_cast<int>(objPagina_.size());
  for (std::size_t i = 0; i < objPagina_.size(); ++i) {
    if (!pies_.tienePie(i)) continue;
    Resultado<std::string_view> propio = pies_.leer(i);
    if (!propio) {
      fallar(propio.mensaje());
      return propio.error();
    }
    std::string pie = cierre.reemplazarTotal(propio.valor(), total);
    // The first page is object 5, its content 6 and its footer 7, hence the + 2. Changing the
    // reservation order in escribirPagina breaks this.
    w_.abrir(ObjetoPDF{objPagina_[i].numero + 2});  // página, contenido y pie se reservan seguidos
    escribirDiccionario(w_.salida, [&](DiccionarioPDF& d) {
      // The length is taken after the replacement, since the total's digits change the size; the
      // stream is stored without a filter.
      d.entero("Length", static_cast<long long>(pie.size()));
    });
    w_.salida += "\nstream\n";
    w_.salida += pie;
    w_.salida += "\nendstream\n";
    w_.cerrar();
    if (Estado e = w_.estado(); !e) {
      fallar(e.mensaje());
      return e;
    }
  }
  pies_.vaciar();

  escribirObjetoDiccionario(w_, catalogo_, [&](DiccionarioPDF& d) {
    d.nombre("Type", "Catalog").referencia("Pages", arbol_);
  });

  // Los hijos del árbol van al archivo a medida que llenan el búfer.
  escribirObjetoDiccionario(w_, arbol_, [&](DiccionarioPDF& d) {
    d.nombre("Type", "Pages").entero("Count", total);
    d.arreglo("MediaBox", [&](ArregloPDF& a) {
      a.entero(0).entero(0).numero(cierre.anchoPt).numero(cierre.altoPt);
    });
    d.arreglo("Kids", [&](ArregloPDF& a) {
      for (ObjetoPDF pagina : objPagina_) a.referencia(pagina);
    });
  });
  if (Estado e = w_.salida.estado(); !e) {
    fallar(e.mensaje());
    return e;
  }

  escribirObjetoDiccionario(w_, recursos_, [&](DiccionarioPDF& d) {
    d.arreglo("ProcSet", [](ArregloPDF& a) { a.nombre("PDF").nombre("Text"); });
    d.diccionario(
        "Font",
        [&](DiccionarioPDF& f) {
          char clave[16];
          for (const FuenteEscrita& e : fuentes.valor()) {
            // Numero 3 gives the key F3, the name page content uses; unused fonts leave gaps in
            // the numbering.
            std::snprintf(clave, sizeof clave, "F%d", e.numero);
            f.referencia(clave, e.objeto);
          }
        },
        BordesPDF::conBlanco);
  });

  escribirObjetoDiccionario(w_, info_,
                            [](DiccionarioPDF& d) { d.crudo("Producer", "(exportador)"); });

  if (Estado e = w_.terminar(catalogo_, info_); !e) {
    fallar(e.mensaje());
    return e;
  }
  return exito();
}

Estado SalidaPaginas::confirmar(const std::string& ruta, unsigned modo) {
  if (error_) return Error{*error_};
  Estado e = archivo_->confirmar(ruta, modo);
  // The temporary is released even when the rename fails, so confirmar can't be retried.
  archivo_.reset();
  return e;
}

Resultado<ArchivoTemporal> SalidaPaginas::soltar() {
  if (error_) return Error{*error_};
  ArchivoTemporal a = std::move(*archivo_);
  archivo_.reset();
  return a;
}

Resultado<std::string> SalidaPaginas::leer() const {
  if (error_) return Error{*error_};
  return archivo_->leerTodo();
}

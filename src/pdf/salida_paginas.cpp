#include "pdf/salida_paginas.h"

namespace {

// Agrega " n 0 R".
void agregarRef(AnexadorArchivo& s, int n) {
  s.push_back(' ');
  agregarEntero(s, n);
  s += " 0 R";
}

}  // namespace

SalidaPaginas::SalidaPaginas(std::string destino, unsigned modo)
    : destino_(std::move(destino)), modo_(modo) {}

void SalidaPaginas::fallar(const std::string& mensaje) {
  if (!error_) error_ = mensaje;
}

bool SalidaPaginas::abrir() {
  if (archivo_) return true;
  Resultado<ArchivoTemporal> a = ArchivoTemporal::crear(destino_, modo_);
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
  if (Estado e = pies_.agregar(pie); !e) {
    fallar(e.mensaje());
    contenido.clear();
    return contenido;
  }
  if (!pie.empty()) contenido.resize(inicioPie);
  std::string libre = fondo_.encolar(std::move(contenido));
  escribirListas(false);
  return libre;
}

void SalidaPaginas::escribirListas(bool todas) {
  Estado e = fondo_.recoger(todas, [this](std::string&& zlib) { escribirPagina(std::move(zlib)); });
  if (!e) fallar(e.mensaje());
  if (!error_)
    if (!w_.estado()) fallar(w_.estado().mensaje());
}

void SalidaPaginas::escribirPagina(std::string&& zlib) {
  bool conPie = pies_.tienePie(objPagina_.size());
  int pagina = w_.reservar(), flujo = w_.reservar(), pie = conPie ? w_.reservar() : 0;
  objPagina_.push_back(pagina);
  w_.abrir(pagina);
  w_.salida += "<</Type /Page /Parent ";
  agregarEntero(w_.salida, arbol_);
  w_.salida += " 0 R /Resources ";
  agregarEntero(w_.salida, recursos_);
  w_.salida += " 0 R /Contents ";
  if (conPie) {
    w_.salida.push_back('[');
    agregarEntero(w_.salida, flujo);
    w_.salida += " 0 R";
    agregarRef(w_.salida, pie);
    w_.salida += "]>>\n";
  } else {
    agregarEntero(w_.salida, flujo);
    w_.salida += " 0 R>>\n";
  }
  w_.cerrar();
  w_.flujoComprimido(flujo, "", zlib);
}

Estado SalidaPaginas::terminar(const CierreDocumento& cierre) {
  if (!error_) escribirListas(true);
  if (error_) return Error{*error_};
  Resultado<std::string> dicFuentes = cierre.escribirFuentes(w_);
  if (!dicFuentes) {
    fallar(dicFuentes.mensaje());
    return dicFuentes.error();
  }
  const int total = static_cast<int>(objPagina_.size());
  for (std::size_t i = 0; i < objPagina_.size(); ++i) {
    if (!pies_.tienePie(i)) continue;
    Resultado<std::string_view> propio = pies_.leer(i);
    if (!propio) {
      fallar(propio.mensaje());
      return propio.error();
    }
    std::string pie = cierre.reemplazarTotal(propio.valor(), total);
    w_.abrir(objPagina_[i] + 2);  // página, contenido y pie se reservan seguidos
    w_.salida += "<</Length ";
    agregarEntero(w_.salida, static_cast<long long>(pie.size()));
    w_.salida += ">>\nstream\n";
    w_.salida += pie;
    w_.salida += "\nendstream\n";
    w_.cerrar();
    if (Estado e = w_.estado(); !e) {
      fallar(e.mensaje());
      return e;
    }
  }
  pies_.vaciar();

  w_.abrir(catalogo_);
  w_.salida += "<</Type /Catalog /Pages ";
  agregarEntero(w_.salida, arbol_);
  w_.salida += " 0 R>>\n";
  w_.cerrar();

  w_.abrir(arbol_);
  w_.salida += "<</Type /Pages /Count ";
  agregarEntero(w_.salida, total);
  w_.salida += " /MediaBox [0 0 ";
  agregarNumero(w_.salida, cierre.anchoPt);
  w_.salida.push_back(' ');
  agregarNumero(w_.salida, cierre.altoPt);
  w_.salida += "] /Kids [";
  for (std::size_t i = 0; i < objPagina_.size(); ++i) {
    if (i) w_.salida.push_back(' ');
    agregarEntero(w_.salida, objPagina_[i]);
    w_.salida += " 0 R";
    if (Estado e = w_.estado(); !e) {
      fallar(e.mensaje());
      return e;
    }
  }
  w_.salida += "]>>\n";
  w_.cerrar();

  w_.abrir(recursos_);
  w_.salida += "<</ProcSet [/PDF /Text] /Font <<" + dicFuentes.valor() + " >>>>\n";
  w_.cerrar();

  w_.abrir(info_);
  w_.salida += "<</Producer (exportador)>>\n";
  w_.cerrar();

  if (Estado e = w_.terminar(catalogo_, info_); !e) {
    fallar(e.mensaje());
    return e;
  }
  return exito();
}

Estado SalidaPaginas::confirmar(const std::string& ruta, unsigned modo) {
  if (error_) return Error{*error_};
  Estado e = archivo_->confirmar(ruta, modo);
  archivo_.reset();
  return e;
}

Resultado<std::string> SalidaPaginas::leer() const {
  if (error_) return Error{*error_};
  return archivo_->leerTodo();
}

// Cierre del documento: la última página, lo que esperaba al final y el archivo en su lugar.
#include <cstdio>

#include "pdf/compresion_fondo.h"
#include "pdf/documento.h"
#include "pdf/salida_paginas.h"
#include "pdf/serializacion.h"

// Cierra el documento: pie de la última página (o una página si no hay ninguna).
void Documento::cerrar() {
  if (cerrado_ || error_) return;
  if (pagina_ == 0) agregarPagina();
  if (error_) return;
  if (pie_) {
    enPie_ = true;
    pie_(*this);
    enPie_ = false;
  }
  terminarPagina();
  if (error_) return;
  cerrado_ = true;
}

// Cierra el documento y termina de escribir su temporal.
Estado Documento::terminarArchivo() {
  if (cerrado_ && !salida_ && !error_) return Error{"el documento ya se guardó"};
  cerrar();
  if (error_) return Error{*error_};
  CierreDocumento cierre;
  cierre.anchoPt = anchoPag_ * k_;
  cierre.altoPt = altoPag_ * k_;
  cierre.escribirFuentes = [this](EscritorObjetos& w) -> Resultado<std::vector<FuenteEscrita>> {
    // Fuentes usadas, en el orden en que se registraron.
    std::vector<FuenteEscrita> escritas;
    for (std::size_t i = 0; i < fuentes_.size(); ++i) {
      const FuenteRegistrada& f = fuentes_[i];
      if (f.uso.usado.empty()) continue;
      auto n = escribirFuenteSubconjunto(w, *f.ttf, f.uso, kNivelFlatePaginas);
      if (!n) return n.error();
      escritas.push_back({static_cast<int>(i) + 1, n.valor()});
    }
    return escritas;
  };
  // Cada marca del total pasa a los glifos de los dígitos del total en su fuente.
  cierre.reemplazarTotal = [this](std::string_view pie, int total) {
    std::string digitos = std::to_string(total);
    std::string salida;
    salida.reserve(pie.size() + 16);
    for (std::size_t i = 0; i < pie.size(); ++i) {
      if (pie[i] != kMarcaTotal || i + 1 >= pie.size()) {
        salida.push_back(pie[i]);
        continue;
      }
      const FuenteRegistrada& f = fuentes_[static_cast<std::size_t>(pie[i + 1] - 'A')];
      char buf[8];
      for (char c : digitos) {
        std::snprintf(buf, sizeof(buf), "%04X", f.ttf->gidPorCar[static_cast<unsigned char>(c)]);
        salida += buf;
      }
      ++i;
    }
    return salida;
  };
  Estado e = salida_->terminar(cierre);
  if (!e) fijarError(e.mensaje());
  return e;
}

Resultado<std::string> Documento::generarPDF() {
  if (Estado e = terminarArchivo(); !e) return e.error();
  Resultado<std::string> pdf = salida_->leer();
  salida_.reset();  // el temporal ya no hace falta
  if (!pdf) fijarError(pdf.mensaje());
  return pdf;
}

Estado Documento::guardar(const std::string& ruta, unsigned modo) {
  if (Estado e = terminarArchivo(); !e) {
    salida_.reset();  // sin temporal que quede
    return e;
  }
  Estado e = salida_->confirmar(ruta, modo);
  salida_.reset();
  if (!e) fijarError(e.mensaje());
  return e;
}

Resultado<ArchivoTemporal> Documento::escribirEnTemporal() {
  if (Estado e = terminarArchivo(); !e) {
    salida_.reset();  // sin temporal que quede
    return e.error();
  }
  Resultado<ArchivoTemporal> a = salida_->soltar();
  salida_.reset();
  if (!a) fijarError(a.mensaje());
  return a;
}

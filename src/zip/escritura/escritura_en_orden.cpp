#include "zip/escritura/escritura_en_orden.h"

Estado EscrituraEnOrden::escribir(Trabajo& t) {
  if (t.estado.tipo == TipoTrabajo::Entrada) {
    if (!t.estado.error.empty()) return Error{t.estado.error};
    // Todos los bloques del archivo anterior ya se escribieron: su resumen está completo.
    Estado e = completarArchivo();
    if (!e) return e;
    enEscritura_ = t.estado.decision;
    // La entrada se abre con su primer bloque; uno vacío la abre como Deflate sin datos.
    porAbrir_ = EntradaPorAbrir{t.estado.nombre, t.estado.material, t.estado.zip64};
    return exito();
  }
  if (porAbrir_) {
    Estado e = abrirEntrada(ModoEntrada::Sellado);
    if (!e) return e;
  }
  if (!t.estado.error.empty()) return Error{t.estado.error};
  if (!t.estado.sellado) return Error{"zip: bloque sin sellar"};
  Estado e = w_.escribir(
      TrozoSellado{t.bloque.comprimidos.data(), t.bloque.largoComprimidos, t.bloque.largoLeidos});
  if (e && t.bloque.final) w_.fijarAutenticacion(t.estado.codigo);
  return e;
}

Estado EscrituraEnOrden::abrirEntrada(ModoEntrada modo) {
  EntradaPorAbrir e = std::move(*porAbrir_);
  porAbrir_.reset();
  return w_.crearEntrada(e.nombre, e.material, modo, e.zip64);
}

Estado EscrituraEnOrden::completarArchivo() {
  if (porAbrir_) {
    Estado e = abrirEntrada(ModoEntrada::Deflate);
    if (!e) return e;
  }
  // Sus bloques ya están todos escritos (y resumidos).
  if (!enEscritura_) return exito();
  Resultado<ResumenBinario> r = enEscritura_->resumen.terminar();
  enEscritura_.reset();
  if (!r) return r.error();
  w_.fijarResumen(r.valor());
  return exito();
}

/*
 * Encrypts each chunk in place before the writer gets it; calls run abrir, escribir per chunk,
 * then terminar.
 */
#include "ayuda/zip_sellada.h"

Estado EntradaSelladaDePrueba::abrir(const std::string& nombre, bool zip64) {
  if (Estado e = cifrador_.iniciar(material_); !e) return e;
  return w_.crearEntrada(nombre, material_, ModoEntrada::Sellado, zip64);
}

Estado EntradaSelladaDePrueba::escribir(std::uint8_t* flujo, std::size_t n,
                                        std::uint64_t original) {
  if (Estado e = cifrador_.cifrar(flujo, n); !e) return e;
  return w_.escribir(TrozoSellado{flujo, n, original});
}

Estado EntradaSelladaDePrueba::terminar(const ResumenBinario& resumen) {
  std::uint8_t codigo[kLargoAutenticacion];
  if (Estado e = cifrador_.autenticacion(codigo); !e) return e;
  // The digest comes from the caller because this class sees only the Deflate stream, not the
  // original bytes.
  w_.fijarResumen(resumen);
  w_.fijarAutenticacion(codigo);
  return exito();
}

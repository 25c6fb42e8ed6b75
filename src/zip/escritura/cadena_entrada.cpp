#include "zip/escritura/cadena_entrada.h"

#include <zlib.h>

#include <algorithm>

#include "zip/escritura/prueba_deflate.h"

namespace {

constexpr std::size_t kBufferDeflate = 65536;

}  // namespace

Estado CadenaEntrada::iniciar(const MaterialAes& material, CompresionEntrada compresion) {
  if (Estado e = cifrador_.iniciar(material); !e) return e;
  if (!deflate_.reiniciar()) return Error{"zip: no se pudo iniciar Deflate"};
  via_ = compresion;
  sha_.reiniciar();
  muestra_.clear();
  retenido_.clear();
  return exito();
}

Estado CadenaEntrada::sellar(std::uint8_t* datos, std::size_t n, SalidaSellada& salida) {
  if (Estado e = cifrador_.cifrar(datos, n); !e) return e;
  return salida.escribirSellados(datos, n);
}

// Cierra el bloque almacenado en curso y lo sella.
Estado CadenaEntrada::escribirBloqueAlmacenado(bool final, SalidaSellada& salida) {
  std::span<std::uint8_t> b = bloques_.cerrar(final);
  return sellar(b.data(), b.size(), salida);
}

// Pasa datos por Deflate sin vaciarlo; la salida va a entregar.
Estado CadenaEntrada::desinflar(const std::uint8_t* datos, std::size_t n, SalidaSellada& salida) {
  if (bufDeflate_.size() < kBufferDeflate) bufDeflate_.resize(kBufferDeflate);
  z_stream& z = deflate_.z();
  z.next_in = const_cast<Bytef*>(datos);
  std::size_t resta = n;
  while (resta > 0 || z.avail_in > 0) {
    if (z.avail_in == 0) {
      std::size_t k = resta > (1u << 30) ? (1u << 30) : resta;
      z.avail_in = static_cast<uInt>(k);
      resta -= k;
    }
    z.next_out = bufDeflate_.data();
    z.avail_out = static_cast<uInt>(bufDeflate_.size());
    int r = deflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_BUF_ERROR) return Error{"zip: error de Deflate"};
    if (Estado e = entregar(bufDeflate_.data(), bufDeflate_.size() - z.avail_out, salida); !e)
      return e;
  }
  return exito();
}

// Termina el flujo Deflate de la entrada; la salida va a entregar.
Estado CadenaEntrada::terminarDeflate(SalidaSellada& salida) {
  if (bufDeflate_.size() < kBufferDeflate) bufDeflate_.resize(kBufferDeflate);
  z_stream& z = deflate_.z();
  z.next_in = nullptr;
  z.avail_in = 0;
  for (;;) {
    z.next_out = bufDeflate_.data();
    z.avail_out = static_cast<uInt>(bufDeflate_.size());
    int r = deflate(&z, Z_FINISH);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return Error{"zip: error de Deflate"};
    if (Estado e = entregar(bufDeflate_.data(), bufDeflate_.size() - z.avail_out, salida); !e)
      return e;
    if (r == Z_STREAM_END) return exito();
  }
}

// Salida de Deflate: retenida mientras la entrada está en prueba; si no, sellada.
Estado CadenaEntrada::entregar(std::uint8_t* datos, std::size_t n, SalidaSellada& salida) {
  if (via_ != CompresionEntrada::Prueba) return sellar(datos, n, salida);
  retenido_.insert(retenido_.end(), datos, datos + n);
  return exito();
}

// Decide la entrada en prueba: la muestra Deflate queda en comprimido bytes. Si casi no se
// reduce, la muestra va en bloques almacenados; si no, sale lo retenido y Deflate sigue.
Estado CadenaEntrada::decidirConMuestra(std::uint64_t comprimido, SalidaSellada& salida) {
  if (convieneAlmacenar(muestra_.size(), comprimido)) {
    via_ = CompresionEntrada::Almacenada;
    retenido_.clear();
    return almacenar(muestra_.data(), muestra_.size(), salida);
  }
  via_ = CompresionEntrada::Deflate;
  Estado e = sellar(retenido_.data(), retenido_.size(), salida);
  retenido_.clear();
  return e;
}

// Agrega datos a los bloques almacenados; un bloque lleno sale cuando llega el byte siguiente.
Estado CadenaEntrada::almacenar(const std::uint8_t* datos, std::size_t n, SalidaSellada& salida) {
  while (n > 0) {
    if (bloques_.lleno()) {
      if (Estado e = escribirBloqueAlmacenado(false, salida); !e) return e;
    }
    std::size_t k = bloques_.agregar(datos, n);
    datos += k;
    n -= k;
  }
  return exito();
}

Estado CadenaEntrada::agregar(const std::uint8_t* p, std::size_t n, SalidaSellada& salida) {
  if (Estado e = sha_.agregar(p, n); !e) return e;
  if (via_ == CompresionEntrada::Prueba) {
    std::size_t k = std::min(n, kMuestraPrueba - muestra_.size());
    muestra_.insert(muestra_.end(), p, p + k);
    if (Estado e = desinflar(p, k, salida); !e) return e;
    p += k;
    n -= k;
    if (n == 0) return exito();
    // La entrada pasa de 64 KiB: decide la prueba de la muestra, sin repetir su Deflate.
    Resultado<std::uint64_t> comprimido = tamanoAlTerminar(deflate_);
    if (!comprimido) return comprimido.error();
    if (Estado e = decidirConMuestra(comprimido.valor(), salida); !e) return e;
  }
  if (via_ == CompresionEntrada::Almacenada) return almacenar(p, n, salida);
  return desinflar(p, n, salida);
}

Estado CadenaEntrada::terminar(SalidaSellada& salida, std::uint8_t* codigo,
                               ResumenBinario& resumen) {
  Resultado<ResumenBinario> r = sha_.terminar();
  if (!r) return r.error();
  resumen = r.valor();
  if (via_ == CompresionEntrada::Prueba) {
    // La entrada entera cupo en la muestra: su Deflate terminado es la prueba y, si conviene, lo
    // que se escribe.
    if (Estado e = terminarDeflate(salida); !e) return e;
    if (Estado e = decidirConMuestra(retenido_.size(), salida); !e) return e;
  } else if (via_ == CompresionEntrada::Deflate) {
    if (Estado e = terminarDeflate(salida); !e) return e;
  }
  if (via_ == CompresionEntrada::Almacenada) {
    if (Estado e = escribirBloqueAlmacenado(true, salida); !e) return e;
  }
  return cifrador_.autenticacion(codigo);
}

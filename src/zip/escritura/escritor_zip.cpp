#include "zip/escritura/escritor_zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "zip/escritura/prueba_deflate.h"
#include "zip/formato/formato_zip.h"
#include "zip/formato/ruta_unicode.h"

namespace {

constexpr std::uint16_t kVersion = 20;  // necesaria para extraer y "hecho por" (MS-DOS)
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kBanderas = 0x0009;  // bit 0 cifrado, bit 3 descriptor de datos
constexpr std::uint16_t kMetodoDeflate = 8;
constexpr std::size_t kBufferDeflate = 65536;
constexpr std::size_t kLargoExtraAes = 4 + kLargoDatosAes;

// Bytes little-endian en un vector.
struct Bytes {
  std::vector<std::uint8_t> v;
  void u16(std::uint64_t x) {
    for (int i = 0; i < 2; i++) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  }
  void u32(std::uint64_t x) {
    for (int i = 0; i < 4; i++) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  }
  void u64(std::uint64_t x) {
    for (int i = 0; i < 8; i++) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  }
  void texto(const std::string& s) { v.insert(v.end(), s.begin(), s.end()); }
};

// Campo extra AES: versión AE-2, vendedor "AE", fuerza 3 (256 bits), método real Deflate.
void extraAes(Bytes& b) {
  b.u16(kExtraAes);
  b.u16(kLargoDatosAes);
  b.u16(2);
  b.v.push_back('A');
  b.v.push_back('E');
  b.v.push_back(3);
  b.u16(kMetodoDeflate);
}

}  // namespace

bool necesitaZip64(std::uint64_t tamanoOriginal) {
  // Cota holgada del crecimiento de Deflate con datos incompresibles más la sobrecarga de AES.
  return tamanoOriginal + tamanoOriginal / 256 + 4096 >= kMax32;
}

EscritorZip::EscritorZip(int fd, std::string ruta, int hilos, bool viaRapida)
    : salida_(fd, std::move(ruta), kBufferArchivo),
      hilos_(hilos < 1 ? 1 : hilos),
      viaRapida_(viaRapida) {}

EscritorZip::~EscritorZip() = default;

Estado EscritorZip::fallar(Estado e) {
  if (estado_ && !e) estado_ = e;
  return estado_;
}

Estado EscritorZip::emitir(const void* datos, std::size_t n) {
  Estado e = salida_.escribir(datos, n);
  if (!e) return fallar(e);
  return exito();
}

Estado EscritorZip::crearEntrada(const std::string& nombre, const std::string& password,
                                 ModoEntrada modo, bool zip64) {
  if (!estado_) return estado_;
  Resultado<MaterialAes> m = nuevoMaterial(password);
  if (!m) return fallar(m.error());
  return crearEntrada(nombre, m.valor(), modo, zip64);
}

Estado EscritorZip::crearEntrada(const std::string& nombre, const MaterialAes& material,
                                 ModoEntrada modo, bool zip64) {
  if (!estado_) return estado_;
  if (cerrado_) return fallar(Error{"zip: escritor cerrado"});
  if (!completarEntrada()) return estado_;
  if (nombre.size() > kMax16) return fallar(Error{"zip: nombre demasiado largo: " + nombre});

  Entrada ent;
  ent.nombre = nombre;
  ent.desplazamiento = salida_.posicion();
  ent.zip64 = zip64;
  ent.extraUnicode = extraRutaUnicode(nombre);

  Bytes b;
  b.v.reserve(64 + nombre.size() + ent.extraUnicode.size());
  b.u32(kFirmaLocal);
  b.u16(kVersion);
  b.u16(kBanderas);
  b.u16(kMetodoAes);
  b.u16(0);  // hora
  b.u16(0);  // fecha
  b.u32(0);  // CRC-32
  b.u32(zip64 ? kMax32 : 0);
  b.u32(zip64 ? kMax32 : 0);
  b.u16(nombre.size());
  b.u16(kLargoExtraAes + (zip64 ? 20 : 0) + ent.extraUnicode.size());
  b.texto(nombre);
  // Campos extra: AES, ZIP64 (si hace falta) y ruta Unicode (si el nombre la lleva).
  extraAes(b);
  if (zip64) {
    b.u16(kExtraZip64);
    b.u16(16);
    b.u64(0);
    b.u64(0);
  }
  b.texto(ent.extraUnicode);
  if (!emitir(b.v.data(), b.v.size())) return estado_;

  // Una entrada Sellado no cifra nada aquí.
  if (modo != ModoEntrada::Sellado) {
    Estado e = cifrador_.iniciar(material);
    if (!e) return fallar(e);
  }
  if (!emitir(material.sal, kLargoSal) || !emitir(material.verificador, kLargoVerificador))
    return estado_;
  ent.comprimido = kLargoSal + kLargoVerificador;

  if (!deflate_.reiniciar()) return fallar(Error{"zip: no se pudo iniciar Deflate"});
  entradas_.push_back(std::move(ent));
  abierta_ = true;
  switch (modo) {
    case ModoEntrada::Deflate:
      via_ = viaRapida_ ? Via::Prueba : Via::Deflate;
      break;
    case ModoEntrada::Almacenado:
      via_ = Via::Almacenado;
      break;
    case ModoEntrada::Comprimido:
      via_ = Via::Comprimido;
      break;
    case ModoEntrada::Sellado:
      via_ = Via::Sellado;
      break;
  }
  flujoTerminado_ = false;
  sha_.reiniciar();
  hayResumenDado_ = false;
  hayCodigoDado_ = false;
  muestra_.clear();
  retenido_.clear();
  return exito();
}

// Una entrada sin ZIP64 en su encabezado local debe caber en los campos de 32 bits de su
// descriptor; un archivo que creció después de decidirlo no se escribe a medias con otro formato.
Estado EscritorZip::revisarLimite32(std::uint64_t original, std::uint64_t comprimido) {
  const Entrada& ent = entradas_.back();
  if (ent.zip64 || (original < kMax32 && comprimido < kMax32)) return exito();
  return fallar(
      Error{"el archivo " + ent.nombre + " creció más allá de 4 GiB mientras se archivaba"});
}

Estado EscritorZip::sumarOriginal(std::uint64_t n) {
  Entrada& ent = entradas_.back();
  if (!revisarLimite32(ent.original + n, ent.comprimido)) return estado_;
  ent.original += n;
  return exito();
}

Estado EscritorZip::cifrarYEscribir(std::uint8_t* datos, std::size_t n) {
  Estado e = cifrador_.cifrar(datos, n);
  if (!e) return fallar(e);
  return escribirCifrados(datos, n);
}

Estado EscritorZip::escribirCifrados(const std::uint8_t* datos, std::size_t n) {
  if (n == 0) return exito();
  // El código de autenticación también cuenta en el tamaño comprimido.
  if (!revisarLimite32(entradas_.back().original,
                       entradas_.back().comprimido + n + kLargoAutenticacion))
    return estado_;
  if (!emitir(datos, n)) return estado_;
  entradas_.back().comprimido += n;
  return exito();
}

// Cierra el bloque almacenado en curso y lo escribe.
Estado EscritorZip::escribirBloqueAlmacenado(bool final) {
  std::span<std::uint8_t> b = bloques_.cerrar(final);
  return cifrarYEscribir(b.data(), b.size());
}

// Pasa datos por Deflate sin vaciarlo; la salida va a entregar.
Estado EscritorZip::desinflar(const std::uint8_t* datos, std::size_t n) {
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
    if (r != Z_OK && r != Z_BUF_ERROR) return fallar(Error{"zip: error de Deflate"});
    if (!entregar(bufDeflate_.data(), bufDeflate_.size() - z.avail_out)) return estado_;
  }
  return exito();
}

// Termina el flujo Deflate de la entrada; la salida va a entregar.
Estado EscritorZip::terminarDeflate() {
  if (bufDeflate_.size() < kBufferDeflate) bufDeflate_.resize(kBufferDeflate);
  z_stream& z = deflate_.z();
  z.next_in = nullptr;
  z.avail_in = 0;
  for (;;) {
    z.next_out = bufDeflate_.data();
    z.avail_out = static_cast<uInt>(bufDeflate_.size());
    int r = deflate(&z, Z_FINISH);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
      return fallar(Error{"zip: error de Deflate"});
    if (!entregar(bufDeflate_.data(), bufDeflate_.size() - z.avail_out)) return estado_;
    if (r == Z_STREAM_END) return exito();
  }
}

// Salida de Deflate: retenida mientras la entrada está en prueba; si no, cifrada y escrita.
Estado EscritorZip::entregar(std::uint8_t* datos, std::size_t n) {
  if (via_ != Via::Prueba) return cifrarYEscribir(datos, n);
  retenido_.insert(retenido_.end(), datos, datos + n);
  return exito();
}

// Decide la entrada en prueba: la muestra Deflate queda en comprimido bytes. Si casi no se
// reduce, la muestra va en bloques almacenados; si no, sale lo retenido y Deflate sigue.
Estado EscritorZip::decidirConMuestra(std::uint64_t comprimido) {
  if (convieneAlmacenar(muestra_.size(), comprimido)) {
    via_ = Via::Almacenado;
    retenido_.clear();
    return almacenar(muestra_.data(), muestra_.size());
  }
  via_ = Via::Deflate;
  Estado e = cifrarYEscribir(retenido_.data(), retenido_.size());
  retenido_.clear();
  return e;
}

// Agrega datos a los bloques almacenados; un bloque lleno sale cuando llega el byte siguiente.
Estado EscritorZip::almacenar(const std::uint8_t* datos, std::size_t n) {
  while (n > 0) {
    if (bloques_.lleno() && !escribirBloqueAlmacenado(false)) return estado_;
    std::size_t k = bloques_.agregar(datos, n);
    datos += k;
    n -= k;
  }
  return exito();
}

Estado EscritorZip::escribir(const void* datos, std::size_t n) {
  if (!estado_) return estado_;
  if (!abierta_) return fallar(Error{"zip: no hay entrada abierta"});
  if (via_ == Via::Comprimido || via_ == Via::Sellado)
    return fallar(Error{"zip: la entrada espera trozos comprimidos"});
  const auto* p = static_cast<const std::uint8_t*>(datos);
  if (!sumarOriginal(n)) return estado_;
  if (Estado e = sha_.agregar(p, n); !e) return fallar(e);
  if (via_ == Via::Prueba) {
    std::size_t k = std::min(n, kMuestraPrueba - muestra_.size());
    muestra_.insert(muestra_.end(), p, p + k);
    if (!desinflar(p, k)) return estado_;
    p += k;
    n -= k;
    if (n == 0) return exito();
    // La entrada pasa de 64 KiB: decide la prueba de la muestra, sin repetir su Deflate.
    Resultado<std::uint64_t> comprimido = tamanoAlTerminar(deflate_);
    if (!comprimido) return fallar(comprimido.error());
    if (!decidirConMuestra(comprimido.valor())) return estado_;
  }
  if (via_ == Via::Almacenado) return almacenar(p, n);
  return desinflar(p, n);
}

Estado EscritorZip::escribir(const TrozoComprimido& trozo) {
  if (!estado_) return estado_;
  if (!abierta_) return fallar(Error{"zip: no hay entrada abierta"});
  if (via_ != Via::Comprimido && via_ != Via::Sellado)
    return fallar(Error{"zip: la entrada no espera trozos comprimidos"});
  if (!sumarOriginal(trozo.original)) return estado_;
  if (via_ == Via::Sellado) return escribirCifrados(trozo.datos, trozo.n);
  if (!cifrarYEscribir(trozo.datos, trozo.n)) return estado_;
  if (trozo.final) flujoTerminado_ = true;
  return exito();
}

void EscritorZip::fijarResumen(const ResumenBinario& resumen) {
  resumenDado_ = resumen;
  hayResumenDado_ = true;
}

void EscritorZip::fijarAutenticacion(const std::uint8_t* codigo) {
  std::memcpy(codigoDado_, codigo, kLargoAutenticacion);
  hayCodigoDado_ = true;
}

Estado EscritorZip::terminarEntrada() {
  if (!estado_) return estado_;
  return completarEntrada();
}

// El SHA-256 de la entrada abierta: el que se dio o el de lo que recibió en claro.
Estado EscritorZip::fijarResumenPropio() {
  Entrada& ent = entradas_.back();
  if (hayResumenDado_) {
    ent.resumen = resumenDado_;
    return exito();
  }
  if (via_ == Via::Comprimido || via_ == Via::Sellado)
    return fallar(Error{"zip: falta el SHA-256 de " + ent.nombre});
  Resultado<ResumenBinario> r = sha_.terminar();
  if (!r) return fallar(r.error());
  ent.resumen = r.valor();
  return exito();
}

Estado EscritorZip::completarEntrada() {
  if (!abierta_) return estado_;
  abierta_ = false;
  if (!estado_) return estado_;
  if (!fijarResumenPropio()) return estado_;
  switch (via_) {
    case Via::Comprimido:
      if (!flujoTerminado_) {
        // Un bloque fijo final vacío cierra un flujo que quedó en frontera de byte.
        std::uint8_t fin[2] = {0x03, 0x00};
        if (!cifrarYEscribir(fin, 2)) return estado_;
      }
      break;
    case Via::Prueba:
      // La entrada entera cupo en la muestra: su Deflate terminado es la prueba y, si conviene,
      // lo que se escribe.
      if (!terminarDeflate() || !decidirConMuestra(retenido_.size())) return estado_;
      if (via_ == Via::Deflate) break;
      [[fallthrough]];
    case Via::Almacenado:
      if (!escribirBloqueAlmacenado(true)) return estado_;
      break;
    case Via::Deflate:
      if (!terminarDeflate()) return estado_;
      break;
    case Via::Sellado:
      // El flujo llegó completo, con su final.
      if (!hayCodigoDado_)
        return fallar(Error{"zip: falta el código de autenticación de " + entradas_.back().nombre});
      break;
  }
  std::uint8_t codigo[kLargoAutenticacion];
  if (via_ == Via::Sellado) {
    std::memcpy(codigo, codigoDado_, sizeof codigo);
  } else if (Estado e = cifrador_.autenticacion(codigo); !e) {
    return fallar(e);
  }
  if (!emitir(codigo, sizeof codigo)) return estado_;
  Entrada& ent = entradas_.back();
  ent.comprimido += sizeof codigo;
  // Sin ZIP64, revisarLimite32 ya aseguró que los tamaños caben en 32 bits.

  Bytes b;
  b.u32(kFirmaDescriptor);
  b.u32(0);  // CRC-32
  if (ent.zip64) {
    b.u64(ent.comprimido);
    b.u64(ent.original);
  } else {
    b.u32(ent.comprimido);
    b.u32(ent.original);
  }
  return emitir(b.v.data(), b.v.size());
}

Estado EscritorZip::escribirDirectorio() {
  std::uint64_t inicio = salida_.posicion();
  for (const Entrada& ent : entradas_) {
    bool tam64 = ent.zip64;
    bool desp64 = ent.desplazamiento >= kMax32;
    Bytes b;
    b.u32(kFirmaCentral);
    b.u16(kVersion);  // hecho por: 2.0, MS-DOS
    b.u16(tam64 ? kVersionZip64 : kVersion);
    b.u16(kBanderas);
    b.u16(kMetodoAes);
    b.u16(0);  // hora
    b.u16(0);  // fecha
    b.u32(0);  // CRC-32
    b.u32(tam64 ? kMax32 : ent.comprimido);
    b.u32(tam64 ? kMax32 : ent.original);
    b.u16(ent.nombre.size());
    std::size_t extra64 = (tam64 ? 16 : 0) + (desp64 ? 8 : 0);
    b.u16(kLargoExtraAes + (extra64 ? 4 + extra64 : 0) + ent.extraUnicode.size());
    b.u16(0);  // comentario
    b.u16(0);  // disco
    b.u16(0);  // atributos internos
    b.u32(0);  // atributos externos
    b.u32(desp64 ? kMax32 : ent.desplazamiento);
    b.texto(ent.nombre);
    extraAes(b);
    if (extra64) {
      b.u16(kExtraZip64);
      b.u16(extra64);
      if (tam64) {
        b.u64(ent.original);
        b.u64(ent.comprimido);
      }
      if (desp64) b.u64(ent.desplazamiento);
    }
    b.texto(ent.extraUnicode);
    if (!emitir(b.v.data(), b.v.size())) return estado_;
  }
  std::uint64_t fin = salida_.posicion();
  std::uint64_t tamano = fin - inicio;
  std::uint64_t cuenta = entradas_.size();
  Bytes b;
  if (cuenta >= kMax16 || tamano >= kMax32 || inicio >= kMax32) {
    b.u32(kFirmaFinal64);
    b.u64(44);
    b.u16(kVersionZip64);
    b.u16(kVersionZip64);
    b.u32(0);
    b.u32(0);
    b.u64(cuenta);
    b.u64(cuenta);
    b.u64(tamano);
    b.u64(inicio);
    b.u32(kFirmaLocalizador64);
    b.u32(0);
    b.u64(fin);
    b.u32(1);
    cuenta = kMax16;
    tamano = kMax32;
    inicio = kMax32;
  }
  b.u32(kFirmaFinal);
  b.u16(0);
  b.u16(0);
  b.u16(cuenta);
  b.u16(cuenta);
  b.u32(tamano);
  b.u32(inicio);
  b.u16(0);  // comentario
  return emitir(b.v.data(), b.v.size());
}

Estado EscritorZip::cerrar() {
  if (cerrado_) return estado_;
  cerrado_ = true;
  if (!estado_) return estado_;
  if (!completarEntrada()) return estado_;
  if (!escribirDirectorio()) return estado_;
  Estado e = salida_.vaciar();
  if (!e) return fallar(e);
  return exito();
}

#include "zip/escritura/contenedor_zip.h"

#include "zip/formato/ruta_unicode.h"

namespace {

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

ContenedorZip::ContenedorZip(int fd, std::string ruta)
    : salida_(fd, std::move(ruta), kBufferArchivo) {}

Estado ContenedorZip::abrirEntrada(const std::string& nombre, const MaterialAes& material,
                                   bool zip64) {
  if (nombre.size() > kMax16) return Error{"zip: nombre demasiado largo: " + nombre};
  Entrada ent;
  ent.nombre = nombre;
  ent.desplazamiento = salida_.posicion();
  ent.zip64 = zip64;
  ent.extraUnicode = extraRutaUnicode(nombre);

  Bytes b;
  b.v.reserve(64 + nombre.size() + ent.extraUnicode.size());
  b.u32(kFirmaLocal);
  b.u16(kVersionZip);
  b.u16(kBanderasEntrada);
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
  Estado e = salida_.escribir(b.v.data(), b.v.size());
  if (e) e = salida_.escribir(material.sal, kLargoSal);
  if (e) e = salida_.escribir(material.verificador, kLargoVerificador);
  if (!e) return e;
  ent.comprimido = kLargoSal + kLargoVerificador;
  entradas_.push_back(std::move(ent));
  return exito();
}

// Una entrada sin ZIP64 en su encabezado local debe caber en los campos de 32 bits de su
// descriptor; un archivo que creció después de decidirlo no se escribe a medias con otro formato.
Estado ContenedorZip::revisarLimite32(std::uint64_t original, std::uint64_t comprimido) const {
  const Entrada& ent = entradas_.back();
  if (ent.zip64 || (original < kMax32 && comprimido < kMax32)) return exito();
  return Error{"el archivo " + ent.nombre + " creció más allá de 4 GiB mientras se archivaba"};
}

Estado ContenedorZip::sumarOriginal(std::uint64_t n) {
  Entrada& ent = entradas_.back();
  if (Estado e = revisarLimite32(ent.original + n, ent.comprimido); !e) return e;
  ent.original += n;
  return exito();
}

Estado ContenedorZip::escribirSellados(const std::uint8_t* datos, std::size_t n) {
  if (n == 0) return exito();
  Entrada& ent = entradas_.back();
  // El código de autenticación también cuenta en el tamaño comprimido.
  if (Estado e = revisarLimite32(ent.original, ent.comprimido + n + kLargoAutenticacion); !e)
    return e;
  if (Estado e = salida_.escribir(datos, n); !e) return e;
  ent.comprimido += n;
  return exito();
}

Estado ContenedorZip::cerrarEntrada(const std::uint8_t* codigo, const ResumenBinario& resumen) {
  Entrada& ent = entradas_.back();
  ent.resumen = resumen;
  if (Estado e = salida_.escribir(codigo, kLargoAutenticacion); !e) return e;
  ent.comprimido += kLargoAutenticacion;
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
  return salida_.escribir(b.v.data(), b.v.size());
}

Estado ContenedorZip::cerrar() {
  std::uint64_t inicio = salida_.posicion();
  for (const Entrada& ent : entradas_) {
    bool tam64 = ent.zip64;
    bool desp64 = ent.desplazamiento >= kMax32;
    Bytes b;
    b.u32(kFirmaCentral);
    b.u16(kVersionZip);  // hecho por: 2.0, MS-DOS
    b.u16(tam64 ? kVersionZip64 : kVersionZip);
    b.u16(kBanderasEntrada);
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
    if (Estado e = salida_.escribir(b.v.data(), b.v.size()); !e) return e;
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
  if (Estado e = salida_.escribir(b.v.data(), b.v.size()); !e) return e;
  return salida_.vaciar();
}

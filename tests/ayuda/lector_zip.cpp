/*
 * Reads a ZIP from its end backwards: the final record gives the place of the central directory,
 * that directory gives each entry, and each entry gives the place of its local header and data
 * descriptor. Values are stored as written, so that tests can compare the central, local and
 * descriptor copies. The first problem that stops the reading goes into error, and what was read
 * until then is still returned. A short read does not stop at once; it lowers a flag in the reader
 * that is checked after each of the two passes.
 */
#include "ayuda/lector_zip.h"

#include <fstream>

namespace {

struct Lector {
  std::ifstream f;
  bool ok = true;
  void en(std::uint64_t pos) {
    // A read past the end leaves the stream failed, and seekg does nothing on a failed stream.
    // Clearing it does not restore ok, so the short read is still reported later.
    f.clear();
    f.seekg(static_cast<std::streamoff>(pos));
  }
  // Reads n bytes, lowest first: the bytes 50 4b (hex) give 0x4b50. At end of file it returns 0
  // and lowers ok.
  std::uint64_t num(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; i++) {
      int c = f.get();
      if (c == EOF) {
        ok = false;
        return 0;
      }
      v |= static_cast<std::uint64_t>(c) << (8 * i);
    }
    return v;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(num(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(num(4)); }
  std::uint64_t u64() { return num(8); }
  std::string texto(std::size_t n) {
    std::string s(n, '\0');
    if (n && !f.read(s.data(), static_cast<std::streamsize>(n))) ok = false;
    return s;
  }
};

// The caller must ensure that pos + n fits in s. The cast to unsigned char keeps bytes from 0x80
// up from being sign-extended into the higher bits.
std::uint64_t leerLE(const std::string& s, std::size_t pos, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; i++)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
  return v;
}

}  // namespace

// Each field is a 2-byte identifier, a 2-byte length and its data. If the length runs past the
// end, substr cuts the result short, so hallado can be true with less data than declared. It also
// tells an empty field from an absent one.
std::string campoExtra(const std::string& extra, std::uint16_t id, bool* hallado) {
  std::size_t p = 0;
  if (hallado) *hallado = false;
  while (p + 4 <= extra.size()) {
    auto cid = static_cast<std::uint16_t>(leerLE(extra, p, 2));
    auto largo = static_cast<std::size_t>(leerLE(extra, p + 2, 2));
    if (cid == id) {
      if (hallado) *hallado = true;
      return extra.substr(p + 4, largo);
    }
    p += 4 + largo;
  }
  return "";
}

// With 20 bytes holding one field of length 16, p ends at 4 + 16 = 20 and the walk is complete; a
// length of 17 would leave p at 21 and completo false.
std::vector<std::uint16_t> idsCamposExtra(const std::string& extra, bool* completo) {
  std::vector<std::uint16_t> ids;
  std::size_t p = 0;
  while (p + 4 <= extra.size()) {
    ids.push_back(static_cast<std::uint16_t>(leerLE(extra, p, 2)));
    p += 4 + static_cast<std::size_t>(leerLE(extra, p + 2, 2));
  }
  *completo = p == extra.size();
  return ids;
}

ArchivoLeido leerZip(const std::string& ruta) {
  ArchivoLeido a;
  Lector l;
  l.f.open(ruta, std::ios::binary);
  if (!l.f) {
    a.error = "no se abre " + ruta;
    return a;
  }
  l.f.seekg(0, std::ios::end);
  a.tamanoArchivo = static_cast<std::uint64_t>(l.f.tellg());
  if (a.tamanoArchivo < 22) {
    a.error = "archivo demasiado corto";
    return a;
  }
  // The final record takes 22 bytes when it has no comment, so it is looked for just there, with
  // no backward search.
  std::uint64_t fin = a.tamanoArchivo - 22;  // sin comentario
  l.en(fin);
  if (l.u32() != 0x06054b50) {
    a.error = "falta el registro final";
    return a;
  }
  l.u16();
  l.u16();
  a.cuentaDisco = l.u16();
  a.cuentaTotal = l.u16();
  a.tamanoCentral32 = l.u32();
  a.inicioCentral32 = l.u32();
  a.largoComentario = l.u16();
  std::uint64_t cuenta = a.cuentaTotal, inicio = a.inicioCentral32, tamano = a.tamanoCentral32;
  // A field filled with ones means that the real value is in the ZIP64 record.
  if (a.cuentaTotal == 0xFFFF || a.inicioCentral32 == 0xFFFFFFFF ||
      a.tamanoCentral32 == 0xFFFFFFFF) {
    // The locator has 20 bytes and sits right before the final record.
    l.en(fin - 20);
    if (l.u32() != 0x07064b50) {
      a.error = "falta el localizador ZIP64";
      return a;
    }
    l.u32();
    a.finalZip64 = l.u64();
    l.en(a.finalZip64);
    // The declared size leaves out the signature and the size field itself: 56 - 12 = 44, a record
    // with no extensible data.
    if (l.u32() != 0x06064b50 || l.u64() != 44) {
      a.error = "registro final ZIP64 malo";
      return a;
    }
    a.zip64 = true;
    a.hechoPor64 = l.u16();
    a.necesaria64 = l.u16();
    l.u32();
    l.u32();
    l.u64();
    a.cuenta64 = cuenta = l.u64();
    a.tamanoCentral64 = tamano = l.u64();
    a.inicioCentral64 = inicio = l.u64();
  }
  a.finCentral = inicio + tamano;
  l.en(inicio);
  for (std::uint64_t i = 0; i < cuenta; i++) {
    EntradaLeida e;
    if (l.u32() != 0x02014b50) {
      a.error = "firma central mala en la entrada " + std::to_string(i);
      return a;
    }
    e.hechoPor = l.u16();
    e.versionNecesaria = l.u16();
    e.banderas = l.u16();
    e.metodo = l.u16();
    e.hora = l.u16();
    e.fecha = l.u16();
    e.crc = l.u32();
    e.comprimido32 = l.u32();
    e.original32 = l.u32();
    std::uint16_t largoNombre = l.u16(), largoExtra = l.u16();
    e.largoComentario = l.u16();
    e.disco = l.u16();
    e.internos = l.u16();
    e.externos = l.u32();
    e.desplazamiento32 = l.u32();
    e.nombre = l.texto(largoNombre);
    e.extraCentral = l.texto(largoExtra);
    l.texto(e.largoComentario);
    e.comprimido = e.comprimido32;
    e.original = e.original32;
    e.desplazamiento = e.desplazamiento32;
    std::string z = campoExtra(e.extraCentral, 0x0001);
    std::size_t p = 0;
    // The ZIP64 field holds just the values whose 32-bit slot is all ones, in this fixed order, so
    // p advances only after a value is taken. If only the offset is saturated, it is in bytes 0 to
    // 7.
    if (e.original32 == 0xFFFFFFFF && p + 8 <= z.size()) e.original = leerLE(z, p, 8), p += 8;
    if (e.comprimido32 == 0xFFFFFFFF && p + 8 <= z.size()) e.comprimido = leerLE(z, p, 8), p += 8;
    if (e.desplazamiento32 == 0xFFFFFFFF && p + 8 <= z.size())
      e.desplazamiento = leerLE(z, p, 8), p += 8;
    a.entradas.push_back(std::move(e));
  }
  if (!l.ok) {
    a.error = "directorio central truncado";
    return a;
  }
  // The second pass jumps around the file, so it runs after the central directory has been read in
  // sequence.
  for (EntradaLeida& e : a.entradas) {
    l.en(e.desplazamiento);
    e.firmaLocal = l.u32();
    e.versionLocal = l.u16();
    e.banderasLocal = l.u16();
    e.metodoLocal = l.u16();
    e.horaLocal = l.u16();
    e.fechaLocal = l.u16();
    e.crcLocal = l.u32();
    e.comprimidoLocal = l.u32();
    e.originalLocal = l.u32();
    std::uint16_t largoNombre = l.u16(), largoExtra = l.u16();
    e.nombreLocal = l.texto(largoNombre);
    e.extraLocal = l.texto(largoExtra);
    // The fixed part of a local header is 30 bytes: with offset 0, a 5-byte name and 20 extra
    // bytes, the data starts at 55.
    e.inicioDatos = e.desplazamiento + 30 + largoNombre + largoExtra;
    bool z64 = false;
    campoExtra(e.extraLocal, 0x0001, &z64);
    // The data is skipped with the size from the central directory, not the one in the local
    // header.
    l.en(e.inicioDatos + e.comprimido);
    e.firmaDescriptor = l.u32();
    e.crcDescriptor = l.u32();
    e.comprimidoDescriptor = z64 ? l.u64() : l.u32();
    e.originalDescriptor = z64 ? l.u64() : l.u32();
    // Signature and CRC take 8 bytes, followed by two sizes of 8 bytes (24 in all) or of 4 (16 in
    // all).
    e.largoDescriptor = z64 ? 24 : 16;
    e.finDescriptor = e.inicioDatos + e.comprimido + e.largoDescriptor;
  }
  if (!l.ok) a.error = "encabezados locales truncados";
  return a;
}

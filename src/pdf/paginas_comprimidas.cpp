/*
 * Compresses finished pages before the total page count is known, and completes them once it is.
 * comprimirPagina compresses the content up to the first total mark and keeps the remainder as
 * plain text. flujoPagina later replaces the marks, compresses that remainder and joins both
 * pieces into one zlib stream with a combined checksum. contenidoPagina goes the other way and
 * recovers the text with its marks. The joining works because the pieces are raw Deflate and the
 * first ends on a byte boundary.
 */
#include "pdf/paginas_comprimidas.h"

#include <zlib.h>

#include "util/compresor_deflate.h"

namespace {

// Comprime datos en Deflate crudo y los agrega a salida; fin: Z_FINISH o Z_SYNC_FLUSH.
Estado deflateCrudo(std::string_view datos, CompresorDeflate& compresor, int fin,
                    std::string& salida) {
  if (!compresor.reiniciar()) return Error{"zlib: no se pudo iniciar la compresión"};
  z_stream& z = compresor.z();
  std::size_t inicio = salida.size();
  // deflateBound cubre Z_FINISH; el vaciado sincrónico agrega a lo sumo un bloque vacío.
  salida.resize(inicio + deflateBound(&z, static_cast<uLong>(datos.size())) + 16);
  // zlib declares its input pointer non-const but does not write through it, so the cast is sound.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  z.avail_in = static_cast<uInt>(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(salida.data() + inicio);
  z.avail_out = static_cast<uInt>(salida.size() - inicio);
  uLong antes = z.total_out;
  int r = deflate(&z, fin);
  // One call must take everything: a finish has to reach the end of the stream, and a sync flush
  // has to leave no input behind.
  if ((fin == Z_FINISH && r != Z_STREAM_END) || (fin != Z_FINISH && (r != Z_OK || z.avail_in)))
    return Error{"zlib: la compresión falló"};
  // Trims the worst-case space to the bytes this call produced, keeping what salida already held.
  salida.resize(inicio + (z.total_out - antes));
  return exito();
}

unsigned long adler(unsigned long a, std::string_view datos) {
  return adler32(a, reinterpret_cast<const Bytef*>(datos.data()), static_cast<uInt>(datos.size()));
}

// Encabezado zlib de dos bytes para el nivel (como el que escribe deflateInit).
void encabezadoZlib(std::string& s, int nivel) {
  unsigned cmf = 0x78;
  unsigned flg = (nivel < 2 ? 0u : nivel < 6 ? 1u : nivel == 6 ? 2u : 3u) << 6;
  // Makes the two header bytes, read as a big-endian number, a multiple of 31. For level 6, flg
  // starts at 128, the remainder is 3, and adding 28 gives 78 9C.
  flg += 31 - (cmf * 256 + flg) % 31;
  s.push_back(static_cast<char>(cmf));
  s.push_back(static_cast<char>(flg));
}

// Flujo de lectura Deflate crudo, liberado al salir del ámbito.
struct LectorInflate {
  z_stream z{};
  // Must stay declared after z, since members are initialized in order and this one initializes
  // the stream.
  bool listo = inflateInit2(&z, -15) == Z_OK;
  ~LectorInflate() {
    if (listo) inflateEnd(&z);
  }
};

}  // namespace

Resultado<PaginaComprimida> comprimirPagina(std::string_view contenido,
                                            CompresorDeflate& compresor) {
  PaginaComprimida p;
  std::size_t marca = contenido.find(kMarcaTotal);
  std::string_view antes = contenido.substr(0, marca);
  p.deflate.reserve(antes.size() / 4 + 64);
  // Without a mark the stream is finished here. With one, the sync flush leaves it open and
  // byte-aligned, so another Deflate piece can follow directly.
  Estado e = deflateCrudo(antes, compresor,
                          marca == std::string_view::npos ? Z_FINISH : Z_SYNC_FLUSH, p.deflate);
  if (!e) return e.error();
  p.deflate.shrink_to_fit();  // la página guarda solo lo comprimido, no el margen de deflateBound
  // The checksum covers the uncompressed bytes, as zlib requires, and starts from Adler-32's
  // initial value of 1.
  p.adler = adler(adler32(0, nullptr, 0), antes);
  // The remainder begins with the mark itself and runs to the end of the page, so later marks are
  // in it too.
  if (marca != std::string_view::npos) p.resto = contenido.substr(marca);
  return p;
}

Resultado<std::string> flujoPagina(
    const PaginaComprimida& p, int nivel, CompresorDeflate& compresor,
    const std::function<std::string(const std::string&)>& reemplazar) {
  std::string s;
  s.reserve(p.deflate.size() + p.resto.size() + 16);
  // The level here affects only the header's hint; the compression itself uses whatever compresor
  // was set up with.
  encabezadoZlib(s, nivel);
  s += p.deflate;
  unsigned long a = p.adler;
  if (!p.resto.empty()) {
    std::string resto = reemplazar(p.resto);
    Estado e = deflateCrudo(resto, compresor, Z_FINISH, s);
    if (!e) return e.error();
    // Combining needs the length of the second piece after replacement, not that of p.resto,
    // because digits and marks differ in size.
    a = adler32_combine(a, adler(adler32(0, nullptr, 0), resto),
                        static_cast<z_off_t>(resto.size()));
  }
  // The zlib trailer is big-endian: a checksum of 1 is written as 00 00 00 01.
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((a >> (8 * i)) & 0xFF));
  return s;
}

Resultado<std::string> contenidoPagina(const PaginaComprimida& p) {
  std::string s;
  LectorInflate lector;
  if (!lector.listo) return Error{"zlib: no se pudo iniciar la lectura"};
  z_stream& z = lector.z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.deflate.data()));
  z.avail_in = static_cast<uInt>(p.deflate.size());
  char buf[16384];
  int r = Z_OK;
  // A full output buffer may hide pending output, so the loop goes on even with no input left. A
  // page with marks never reports the end of the stream, so running out of input with room to
  // spare also ends it.
  while (r == Z_OK && (z.avail_in > 0 || z.avail_out == 0)) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    s.append(buf, sizeof buf - z.avail_out);
    // When the output exactly filled the buffer, the extra call makes no progress and reports this
    // code, which here is a normal end.
    if (r == Z_BUF_ERROR && z.avail_in == 0) r = Z_OK;
    if (z.avail_in == 0 && z.avail_out != 0) break;
  }
  if (r != Z_OK && r != Z_STREAM_END) return Error{"zlib: contenido de página dañado"};
  return s + p.resto;
}

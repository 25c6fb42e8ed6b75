/*
 * Turns a TrueType file into an immutable table of glyph numbers, widths and metrics, and shares
 * it through a process-wide cache. A request is first matched by the file's identity. Only on a
 * miss is the file read, measured with HarfBuzz and stored under a mutex. The HarfBuzz face keeps
 * reading from the byte string held in the same object, so the two must live and die together.
 */
#include "pdf/fuentes.h"

#include <hb-ot.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "pdf/harfbuzz.h"
#include "util/archivos.h"
#include "util/formato.h"

namespace {

// Libera una fuente de HarfBuzz (escala y métricas de una cara).
struct BorraFuenteHB {
  void operator()(hb_font_t* fuente) const { hb_font_destroy(fuente); }
};
using FuenteHB = std::unique_ptr<hb_font_t, BorraFuenteHB>;

// Un archivo se reconoce por dispositivo, nodo, tamaño y fecha de cambio: un stat por llamada en
// lugar de resolver la ruta entera, y otra carpeta de trabajo o un archivo reemplazado no
// confunden.
using ClaveArchivo = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
std::mutex cacheMu;
std::map<ClaveArchivo, std::shared_ptr<const FuenteTTF>> cache;

// Lectura big-endian dentro de una tabla.
int leer16(const char* p, unsigned len, unsigned off, bool conSigno) {
  // A field past the end of the table reads as 0, so a short or missing head table yields zeros
  // instead of reading out of bounds.
  if (off + 2 > len) return 0;
  unsigned v = (static_cast<unsigned char>(p[off]) << 8) | static_cast<unsigned char>(p[off + 1]);
  return conSigno ? static_cast<std::int16_t>(v) : static_cast<int>(v);
}

Resultado<std::shared_ptr<const FuenteTTF>> leerFuente(const std::string& ruta) {
  auto datos = leerArchivoCompleto(ruta);
  if (!datos) return datos.error();
  auto f = std::make_shared<FuenteTTF>();
  f->ruta = ruta;
  f->datos = std::move(datos).valor();
  // The blob points into f->datos without copying, so that string must not change from here on.
  // The face takes its own reference, which is why the local blob can be released on return.
  BlobHB blob(hb_blob_create(f->datos.data(), static_cast<unsigned>(f->datos.size()),
                             HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  f->cara.reset(hb_face_create(blob.get(), 0));
  f->numGlifos = hb_face_get_glyph_count(f->cara.get());
  unsigned upem = hb_face_get_upem(f->cara.get());
  BlobHB glyf(hb_face_reference_table(f->cara.get(), HB_TAG('g', 'l', 'y', 'f')));
  bool tieneGlyf = hb_blob_get_length(glyf.get()) > 0;
  // A font without glyf outlines, such as one with CFF outlines, is rejected here even if HarfBuzz
  // can open it.
  if (f->numGlifos == 0 || upem == 0 || !tieneGlyf)
    return Error{formatear("%s: no es una fuente TrueType válida", ruta.c_str())};

  FuenteHB fuente(hb_font_create(f->cara.get()));
  // A new HarfBuzz font is scaled to units per em, so advances arrive in font units: with upem
  // 2048, an advance of 1024 becomes 500 thousandths.
  auto milesimas = [&](hb_position_t avance) {
    return static_cast<std::uint16_t>(std::lround(avance * 1000.0 / upem));
  };
  f->anchoPorGid.resize(f->numGlifos);
  for (unsigned g = 0; g < f->numGlifos; ++g)
    f->anchoPorGid[g] = milesimas(hb_font_get_glyph_h_advance(fuente.get(), g));
  f->gidPorCar.assign(0x10000, 0);
  // Characters the font lacks keep glyph 0 and its width, so measuring text agrees with the glyph
  // drawn.
  f->anchoPorCar.assign(0x10000, f->anchoPorGid[0]);
  for (hb_codepoint_t c = 0; c < 0x10000; ++c) {
    hb_codepoint_t g = 0;
    if (hb_font_get_nominal_glyph(fuente.get(), c, &g) && g < f->numGlifos) {
      f->gidPorCar[c] = static_cast<std::uint16_t>(g);
      f->anchoPorCar[c] = f->anchoPorGid[g];
    }
  }

  auto escala = [&](hb_position_t v) { return static_cast<int>(std::lround(v * 1000.0 / upem)); };
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(fuente.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
    f->ascenso = escala(v);
  if (hb_ot_metrics_get_position(fuente.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
    f->descenso = escala(v);
  // Without a cap height in the font, the ascender stands in for it, so this must run after the
  // ascender is read.
  if (hb_ot_metrics_get_position(fuente.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &v))
    f->alturaMayus = escala(v);
  else
    f->alturaMayus = f->ascenso;

  BlobHB head(hb_face_reference_table(f->cara.get(), HB_TAG('h', 'e', 'a', 'd')));
  unsigned len = 0;
  const char* p = hb_blob_get_data(head.get(), &len);
  // The bounding box is four signed 16-bit values at offsets 36, 38, 40 and 42; bit 0 of the style
  // field at 44 marks bold.
  for (int i = 0; i < 4; ++i) f->caja[i] = escala(leer16(p, len, 36 + 2 * i, true));
  f->negrita = (leer16(p, len, 44, false) & 1) != 0;
  BlobHB post(hb_face_reference_table(f->cara.get(), HB_TAG('p', 'o', 's', 't')));
  p = hb_blob_get_data(post.get(), &len);
  // The angle is 16.16 fixed point with the sign in the high half: FFF3 8000 gives -13 + 0.5 =
  // -12.5.
  if (len >= 8) f->anguloItalica = leer16(p, len, 4, true) + leer16(p, len, 6, false) / 65536.0;

  char nombre[128];
  unsigned tam = sizeof(nombre);
  hb_ot_name_get_utf8(f->cara.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &tam,
                      nombre);
  // Drops blanks, non-ASCII bytes and PDF delimiters, which would end or break a PDF name: "Mi
  // Fuente(1)" becomes "MiFuente1".
  for (const char* c = nombre; *c; ++c)
    if (*c > ' ' && *c < 127 && !std::strchr("()<>[]{}/%#", *c)) f->nombrePS += *c;
  if (f->nombrePS.empty()) f->nombrePS = "Fuente";
  return std::shared_ptr<const FuenteTTF>(std::move(f));
}

}  // namespace

void BorraCaraHB::operator()(hb_face_t* cara) const {
  hb_face_destroy(cara);
}

Resultado<std::shared_ptr<const FuenteTTF>> cargarFuente(const std::string& ruta) {
  struct stat st;
  if (stat(ruta.c_str(), &st) != 0) return leerFuente(ruta);  // leerFuente da el error
  const ClaveArchivo clave{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  // The lock is held through the load, so two threads asking for the same new file read it once;
  // loads of different files also wait for each other.
  std::lock_guard<std::mutex> candado(cacheMu);
  auto it = cache.find(clave);
  // The shared font keeps the ruta it was first loaded with, even when reached through another
  // path to the same file.
  if (it != cache.end()) return it->second;
  auto f = leerFuente(ruta);
  // Failures are not cached, so a later call tries the file again.
  if (f) cache.emplace(clave, f.valor());
  return f;
}

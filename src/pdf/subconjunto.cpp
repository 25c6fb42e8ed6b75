#include "pdf/subconjunto.h"

#include <hb-subset.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "pdf/diccionario_pdf.h"
#include "pdf/harfbuzz.h"
#include "util/utf8.h"

namespace {

// Libera la entrada de hb-subset (glifos, banderas y tablas a quitar).
struct BorraEntradaHB {
  void operator()(hb_subset_input_t* entrada) const { hb_subset_input_destroy(entrada); }
};
using EntradaHB = std::unique_ptr<hb_subset_input_t, BorraEntradaHB>;

const char* const kHex = "0123456789ABCDEF";

void agregarHex4(std::string& s, unsigned v) {
  s.push_back('<');
  for (int d = 12; d >= 0; d -= 4) s.push_back(kHex[(v >> d) & 0xF]);
  s.push_back('>');
}

// Etiqueta de subconjunto de seis mayúsculas, derivada de los glifos usados (determinista).
std::string etiquetaSubconjunto(const FuenteTTF& f, const UsoFuente& uso) {
  std::uint64_t h = 1469598103934665603ULL;
  auto mezclar = [&](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ULL;
  };
  for (char c : f.nombrePS) mezclar(static_cast<unsigned char>(c));
  for (std::size_t g = 0; g < uso.usado.size(); ++g)
    if (uso.usado[g]) mezclar(g);
  std::string t;
  for (int i = 0; i < 6; ++i) {
    t.push_back(static_cast<char>('A' + h % 26));
    h /= 26;
  }
  return t;
}

// El subconjunto TrueType con los glifos usados en sus mismas posiciones, sin hinting.
Resultado<std::string> subconjuntoTTF(const FuenteTTF& f, const UsoFuente& uso) {
  EntradaHB entrada(hb_subset_input_create_or_fail());
  if (!entrada) return Error{"hb-subset: sin memoria"};
  hb_set_t* glifos = hb_subset_input_glyph_set(entrada.get());
  hb_set_add(glifos, 0);
  for (std::size_t g = 0; g < uso.usado.size(); ++g)
    if (uso.usado[g]) hb_set_add(glifos, static_cast<hb_codepoint_t>(g));
  hb_subset_input_set_flags(entrada.get(),
                            HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  hb_set_t* quitar = hb_subset_input_set(entrada.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t t :
       {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
        HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G'), HB_TAG('g', 'a', 's', 'p'),
        HB_TAG('h', 'd', 'm', 'x'), HB_TAG('L', 'T', 'S', 'H'), HB_TAG('V', 'D', 'M', 'X'),
        HB_TAG('F', 'F', 'T', 'M')})
    hb_set_add(quitar, t);
  CaraHB sub(hb_subset_or_fail(f.cara.get(), entrada.get()));
  if (!sub) return Error{"hb-subset: no se pudo recortar la fuente " + f.ruta};
  BlobHB blob(hb_face_reference_blob(sub.get()));
  unsigned len = 0;
  const char* datos = hb_blob_get_data(blob.get(), &len);
  if (len == 0) return Error{"hb-subset: subconjunto vacío de " + f.ruta};
  return std::string(datos, len);
}

// Los anchos de los glifos usados, por tramos de glifos seguidos: "g [w w ...] g [w ...]".
void llenarAnchos(ArregloPDF& w, const FuenteTTF& f, const UsoFuente& uso) {
  std::size_t n = uso.usado.size();
  for (std::size_t g = 0; g < n;) {
    if (!uso.usado[g]) {
      ++g;
      continue;
    }
    w.entero(static_cast<long long>(g));
    w.arreglo([&](ArregloPDF& tramo) {
      for (; g < n && uso.usado[g]; ++g) tramo.entero(f.anchoPorGid[g]);
    });
  }
}

std::string mapaToUnicode(const UsoFuente& uso) {
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::size_t> gids;
  for (std::size_t g = 0; g < uso.unicodePorGid.size(); ++g)
    if (uso.usado[g] && uso.unicodePorGid[g] != 0) gids.push_back(g);
  for (std::size_t i = 0; i < gids.size(); i += 100) {
    std::size_t fin = std::min(gids.size(), i + 100);
    agregarEntero(m, static_cast<long long>(fin - i));
    m += " beginbfchar\n";
    for (std::size_t j = i; j < fin; ++j) {
      agregarHex4(m, static_cast<unsigned>(gids[j]));
      m.push_back(' ');
      agregarHex4(m, uso.unicodePorGid[gids[j]]);
      m.push_back('\n');
    }
    m += "endbfchar\n";
  }
  m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return m;
}

// Programa TrueType recortado a un conjunto de glifos y ya comprimido.
struct ProgramaFuente {
  std::string ruta;          // de la fuente, para no confundir otra en la misma dirección
  std::vector<bool> glifos;  // el conjunto recortado
  std::string etiqueta;      // etiqueta del subconjunto
  std::string zlib;          // el programa comprimido
  std::size_t largo = 0;     // bytes sin comprimir (/Length1)
};

// A lo más tantos glifos en un programa compartido: un documento que pasaría de ahí recorta
// solo los suyos.
const std::size_t kMaxGlifosCompartidos = 256;

// Recorta y comprime el programa de la fuente para los glifos de uso.
Resultado<ProgramaFuente> recortar(const FuenteTTF& f, const UsoFuente& uso, int nivelFlate) {
  // Los hilos de dibujo comparten la cara de HarfBuzz de cada fuente: se recorta de a uno (pasa
  // pocas veces: una por programa guardado).
  static std::mutex recorteMu;
  std::unique_lock<std::mutex> c(recorteMu);
  auto ttf = subconjuntoTTF(f, uso);
  c.unlock();
  if (!ttf) return ttf.error();
  auto zlib = comprimirFlate(ttf.valor(), nivelFlate);
  if (!zlib) return zlib.error();
  ProgramaFuente p;
  p.ruta = f.ruta;
  p.glifos = uso.usado;
  p.etiqueta = etiquetaSubconjunto(f, uso);
  p.zlib = std::move(zlib).valor();
  p.largo = ttf.valor().size();
  return p;
}

// A lo más tantos programas guardados; llenos, los siguientes se recortan para su documento y
// no se guardan.
const std::size_t kMaxProgramasGuardados = 256;

// Grupos de caracteres que casi siempre van juntos: un documento que usa uno del grupo lleva en su
// programa todo el grupo, así los documentos de una exportación caen en pocos programas. Los
// demás caracteres (letras raras, signos, otros alfabetos) van sueltos, solo los usados.
const char* const kGrupos[] = {
    "aeosrnidlctump",              // las minúsculas más frecuentes del español
    "0123456789",                  // fechas, importes
    " .,:-/",                      // la puntuación de todo texto
    "áéíóúñ",                      // los acentos en minúscula
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",  // las mayúsculas de nombres y títulos
};

// El grupo de cada glifo de una fuente (1 en adelante; 0: de ninguno, va suelto).
struct GruposFuente {
  std::vector<std::uint8_t> grupoPorGid;
  std::vector<std::size_t> glifosPorGrupo;  // cuántos glifos tiene cada grupo
};

GruposFuente gruposDe(const FuenteTTF& f) {
  GruposFuente r;
  r.grupoPorGid.assign(f.anchoPorGid.size(), 0);
  r.glifosPorGrupo.assign(std::size(kGrupos) + 1, 0);
  std::uint8_t n = 0;
  for (const char* grupo : kGrupos) {
    ++n;
    recorrerUtf8(grupo, [&](char32_t c, std::string_view) {
      if (c >= f.gidPorCar.size()) return;
      std::uint16_t gid = f.gidPorCar[c];
      if (gid == 0 || gid >= r.grupoPorGid.size() || r.grupoPorGid[gid] != 0) return;
      r.grupoPorGid[gid] = n;
      ++r.glifosPorGrupo[n];
    });
  }
  return r;
}

using Programa = std::shared_ptr<const ProgramaFuente>;

// Clave de un programa guardado: la fuente (con su ruta, por si otra ocupa la dirección), el
// nivel de compresión, los grupos tocados y los glifos sueltos.
struct ClavePrograma {
  const FuenteTTF* fuente;
  std::string ruta;
  int nivel;
  unsigned grupos;
  std::vector<bool> sueltos;
  bool operator<(const ClavePrograma& o) const {
    return std::tie(fuente, ruta, nivel, grupos, sueltos) <
           std::tie(o.fuente, o.ruta, o.nivel, o.grupos, o.sueltos);
  }
};

// Grupos por fuente y programas compartidos por todos los hilos. Cada programa depende solo de su
// clave, así los bytes no dependen de qué hilo lo recortó ni de lo que se dibujó antes.
struct ProgramasGuardados {
  std::mutex mu;
  std::map<std::pair<const FuenteTTF*, std::string>, std::shared_ptr<const GruposFuente>> grupos;
  std::map<ClavePrograma, Programa> programas;  // hasta kMaxProgramasGuardados
};

ProgramasGuardados& guardados() {
  static ProgramasGuardados g;
  return g;
}

std::shared_ptr<const GruposFuente> gruposGuardados(const FuenteTTF& f) {
  ProgramasGuardados& g = guardados();
  std::lock_guard<std::mutex> c(g.mu);
  auto& r = g.grupos[{&f, f.ruta}];
  if (!r) r = std::make_shared<const GruposFuente>(gruposDe(f));
  return r;
}

Resultado<Programa> recortarPrograma(const FuenteTTF& f, const std::vector<bool>& glifos,
                                     int nivelFlate) {
  UsoFuente u;
  u.usado = glifos;
  Resultado<ProgramaFuente> p = recortar(f, u, nivelFlate);
  if (!p) return p.error();
  return Programa(std::make_shared<const ProgramaFuente>(std::move(p).valor()));
}

// El programa de la fuente para un documento. Los documentos de una exportación usan casi los
// mismos glifos: el programa lleva enteros los grupos que el documento toca más sus glifos
// sueltos, y se guarda para todos los hilos, así el documento que cae en un programa ya hecho no
// recorta ni comprime. Si pasaría de kMaxGlifosCompartidos, lleva solo sus glifos. El programa
// depende solo de la fuente y de los glifos del documento.
Resultado<Programa> programaPara(const FuenteTTF& f, const UsoFuente& uso, int nivelFlate) {
  std::shared_ptr<const GruposFuente> grupos = gruposGuardados(f);
  const std::vector<std::uint8_t>& gpg = grupos->grupoPorGid;
  ClavePrograma clave{&f, f.ruta, nivelFlate, 0, {}};
  std::size_t cuantos = 0;
  for (std::size_t g = 0; g < uso.usado.size(); ++g) {
    if (!uso.usado[g]) continue;
    if (g < gpg.size() && gpg[g] != 0) {
      if (!(clave.grupos & (1u << gpg[g]))) cuantos += grupos->glifosPorGrupo[gpg[g]];
      clave.grupos |= 1u << gpg[g];
    } else {
      if (clave.sueltos.size() <= g) clave.sueltos.resize(g + 1, false);
      clave.sueltos[g] = true;
      ++cuantos;
    }
  }
  if (cuantos > kMaxGlifosCompartidos) return recortarPrograma(f, uso.usado, nivelFlate);
  ProgramasGuardados& g = guardados();
  {
    std::lock_guard<std::mutex> c(g.mu);
    auto it = g.programas.find(clave);
    if (it != g.programas.end()) return it->second;
  }
  std::vector<bool> glifos = clave.sueltos;
  glifos.resize(std::max(glifos.size(), gpg.size()), false);
  for (std::size_t i = 0; i < gpg.size(); ++i)
    if (gpg[i] != 0 && (clave.grupos & (1u << gpg[i]))) glifos[i] = true;
  Resultado<Programa> p = recortarPrograma(f, glifos, nivelFlate);
  if (!p) return p.error();
  std::lock_guard<std::mutex> c(g.mu);
  if (g.programas.size() >= kMaxProgramasGuardados) return p;
  return g.programas.emplace(std::move(clave), std::move(p).valor()).first->second;
}

}  // namespace

Resultado<ObjetoPDF> escribirFuenteSubconjunto(EscritorObjetos& w, const FuenteTTF& f,
                                               const UsoFuente& uso, int nivelFlate) {
  Resultado<Programa> programa = programaPara(f, uso, nivelFlate);
  if (!programa) return programa.error();
  const ProgramaFuente& prog = *programa.valor();
  std::string nombre = prog.etiqueta + "+" + f.nombrePS;

  ObjetoPDF tipo0 = w.reservar(), cid = w.reservar(), descriptor = w.reservar();
  ObjetoPDF archivo = w.reservar(), toUnicode = w.reservar();

  escribirObjetoDiccionario(w, tipo0, [&](DiccionarioPDF& d) {
    d.nombre("Type", "Font").nombre("Subtype", "Type0").nombre("BaseFont", nombre);
    d.nombre("Encoding", "Identity-H");
    d.arreglo("DescendantFonts", [&](ArregloPDF& a) { a.referencia(cid); });
    d.referencia("ToUnicode", toUnicode);
  });

  escribirObjetoDiccionario(w, cid, [&](DiccionarioPDF& d) {
    d.nombre("Type", "Font").nombre("Subtype", "CIDFontType2").nombre("BaseFont", nombre);
    d.diccionario("CIDSystemInfo", [](DiccionarioPDF& info) {
      info.crudo("Registry", "(Adobe)").crudo("Ordering", "(Identity)").entero("Supplement", 0);
    });
    d.referencia("FontDescriptor", descriptor).nombre("CIDToGIDMap", "Identity");
    d.entero("DW", f.anchoPorGid[0]);
    d.arreglo("W", [&](ArregloPDF& a) { llenarAnchos(a, f, uso); });
  });

  int banderas = 32 | 2;  // no simbólica, con remates
  if (f.anguloItalica != 0) banderas |= 64;
  escribirObjetoDiccionario(w, descriptor, [&](DiccionarioPDF& d) {
    d.nombre("Type", "FontDescriptor").nombre("FontName", nombre).entero("Flags", banderas);
    d.arreglo("FontBBox", [&](ArregloPDF& a) {
      for (int v : f.caja) a.entero(v);
    });
    d.numero("ItalicAngle", f.anguloItalica).entero("Ascent", f.ascenso);
    d.entero("Descent", f.descenso).entero("CapHeight", f.alturaMayus);
    d.entero("StemV", f.negrita ? 120 : 80).referencia("FontFile2", archivo);
  });

  std::string largo = "/Length1 ";
  agregarEntero(largo, static_cast<long long>(prog.largo));
  w.flujoComprimido(archivo, largo, prog.zlib);
  if (auto e = w.flujo(toUnicode, "", mapaToUnicode(uso), nivelFlate); !e) return e.error();
  return tipo0;
}

/*
 * Cuts ZIP files into pieces, edits their raw headers and joins them again, so that tests can
 * build archives altered in a chosen way. partirZip and armarZip are the two ends of that path:
 * entries may be removed, grafted or edited in between, and armarZip works out the offsets and the
 * end record anew. The header helpers take a flag that picks the central or the local layout.
 * escribirCifrado and escribirConLista instead write new encrypted archives through EscritorZip.
 */
#include "ayuda/zip_cirugia.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "ayuda/proceso.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/formato/lista_sumas.h"

namespace {

// The cast to unsigned char matters where char is signed: a byte FF would otherwise extend its
// sign over the upper bits of v. Bytes 34 12 give 0x1234.
std::uint64_t leerLE(const std::string& s, std::size_t pos, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; i++)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
  return v;
}

std::string enLE(std::uint64_t v, int n) {
  std::string s(static_cast<std::size_t>(n), '\0');
  ponerLE(s, 0, v, n);
  return s;
}

// ZIP64 is refused because armarZip writes 4-byte offsets and 2-byte counts.
ArchivoLeido leerSinZip64(const std::string& ruta) {
  ArchivoLeido a = leerZip(ruta);
  if (!a.error.empty() || a.zip64) throw std::runtime_error("zip_cirugia: " + ruta + a.error);
  return a;
}

// Dónde están el largo del nombre y el comienzo del nombre de un encabezado.
struct Medidas {
  std::size_t largoNombre, largoExtra, nombre;
};
// The fixed part takes 46 bytes in a central header and 30 in a local one. The name starts right
// after it, and the extra fields follow the name.
Medidas medidas(bool central) {
  return central ? Medidas{28, 30, 46} : Medidas{26, 28, 30};
}

// Los campos extra de un encabezado, en su orden.
std::vector<std::pair<std::uint16_t, std::string>> camposExtra(const std::string& encabezado,
                                                               bool central) {
  Medidas m = medidas(central);
  std::size_t n = leerLE(encabezado, m.largoNombre, 2), e = leerLE(encabezado, m.largoExtra, 2);
  std::string extra = encabezado.substr(m.nombre + n, e);
  std::vector<std::pair<std::uint16_t, std::string>> campos;
  // Each field is a 2-byte id, a 2-byte length and its data. A tail shorter than 4 bytes is left
  // out, and a length that runs past the end yields just the bytes there are.
  for (std::size_t p = 0; p + 4 <= extra.size();) {
    auto id = static_cast<std::uint16_t>(leerLE(extra, p, 2));
    auto largo = static_cast<std::size_t>(leerLE(extra, p + 2, 2));
    campos.emplace_back(id, extra.substr(p + 4, largo));
    p += 4 + largo;
  }
  return campos;
}

}  // namespace

// Overwrites in place and never grows s, so pos + n must fit in it. Higher bytes of v are dropped:
// with n = 2, 0x12345 is stored as 45 23.
void ponerLE(std::string& s, std::size_t pos, std::uint64_t v, int n) {
  for (int i = 0; i < n; i++) s[pos + i] = static_cast<char>(v >> (8 * i));
}

// Two positions advance together, fin through the local data and central through the directory.
// Entries must come in the order of their data, each starting at or after the end of the one
// before. Bytes between entries are kept in antes and those before the directory in
// antesDelCentral.
PiezasZip partirZip(const std::string& ruta) {
  ArchivoLeido a = leerSinZip64(ruta);
  std::string bytes = leerArchivo(ruta);
  PiezasZip p;
  std::size_t fin = 0, central = a.inicioCentral32;
  for (const EntradaLeida& e : a.entradas) {
    PiezaEntrada pieza;
    pieza.antes = bytes.substr(fin, e.desplazamiento - fin);
    pieza.local = bytes.substr(e.desplazamiento, e.finDescriptor - e.desplazamiento);
    // With a 5-byte name, 11 bytes of extra fields and no comment, the header takes 46 + 5 + 11 =
    // 62 bytes.
    std::size_t largo = 46 + e.nombre.size() + e.extraCentral.size() + e.largoComentario;
    pieza.central = bytes.substr(central, largo);
    central += largo;
    fin = e.finDescriptor;
    p.entradas.push_back(std::move(pieza));
  }
  p.antesDelCentral = bytes.substr(fin, a.inicioCentral32 - fin);
  return p;
}

std::string armarZip(const PiezasZip& p) {
  std::string s, centrales;
  for (const PiezaEntrada& e : p.entradas) {
    s += e.antes;
    std::string central = e.central;
    // antes is already in s and local is not, so s.size() is exactly where the local header will
    // start. The offset is set on a copy, which leaves p unchanged.
    ponerLE(central, 42, s.size(), 4);
    centrales += central;
    s += e.local;
  }
  s += p.antesDelCentral;
  const std::size_t inicio = s.size();
  s += centrales;
  // An end record without a comment has 22 bytes; the fields not set below stay zero.
  std::string fin(22, '\0');
  ponerLE(fin, 0, 0x06054b50, 4);
  ponerLE(fin, 8, p.entradas.size(), 2);
  ponerLE(fin, 10, p.entradas.size(), 2);
  ponerLE(fin, 12, centrales.size(), 4);
  ponerLE(fin, 16, inicio, 4);
  return s + fin;
}

std::string quitarEntrada(const std::string& ruta, std::size_t i) {
  PiezasZip p = partirZip(ruta);
  // i must be a valid index, since erase doesn't check it.
  p.entradas.erase(p.entradas.begin() + static_cast<long>(i));
  return armarZip(p);
}

std::string injertarEntrada(const std::string& ruta, const std::string& otro, std::size_t i) {
  PiezasZip p = partirZip(ruta);
  p.entradas.push_back(partirZip(otro).entradas.at(i));
  return armarZip(p);
}

std::string nombreDe(const std::string& encabezado, bool central) {
  Medidas m = medidas(central);
  return encabezado.substr(m.nombre, leerLE(encabezado, m.largoNombre, 2));
}

// The header may grow or shrink, and its length field is updated to match. Local and central
// headers are separate strings, so renaming an entry in both takes two calls.
void cambiarNombre(std::string& encabezado, bool central, const std::string& nombre) {
  Medidas m = medidas(central);
  std::size_t n = leerLE(encabezado, m.largoNombre, 2);
  encabezado.replace(m.nombre, n, nombre);
  ponerLE(encabezado, m.largoNombre, nombre.size(), 2);
}

std::optional<std::string> extraDe(const std::string& encabezado, bool central, std::uint16_t id) {
  for (const auto& [cid, datos] : camposExtra(encabezado, central))
    if (cid == id) return datos;
  return std::nullopt;
}

// Rebuilds the whole extra block. Other ids keep their order; the first field with this id takes
// datos, repeats are dropped, and a missing one is added at the end. With nullopt every field with
// this id goes away.
void cambiarExtra(std::string& encabezado, bool central, std::uint16_t id,
                  const std::optional<std::string>& datos) {
  Medidas m = medidas(central);
  std::size_t n = leerLE(encabezado, m.largoNombre, 2), e = leerLE(encabezado, m.largoExtra, 2);
  std::string extra;
  bool puesto = false;
  for (const auto& [cid, d] : camposExtra(encabezado, central)) {
    if (cid != id) {
      extra += enLE(cid, 2) + enLE(d.size(), 2) + d;
    } else if (datos && !puesto) {
      extra += enLE(id, 2) + enLE(datos->size(), 2) + *datos;
      puesto = true;
    }
  }
  if (datos && !puesto) extra += enLE(id, 2) + enLE(datos->size(), 2) + *datos;
  encabezado.replace(m.nombre + n, e, extra);
  ponerLE(encabezado, m.largoExtra, extra.size(), 2);
}

// Puts a ZIP64 record and its locator before a new classic end record whose counts, size and
// offset are all ones, the mark that sends a reader to the ZIP64 values. bytes must end in a
// 22-byte record without a comment.
std::string conFinalZip64(const std::string& bytes) {
  const std::size_t final = bytes.size() - 22;
  if (leerLE(bytes, final, 4) != 0x06054b50) throw std::runtime_error("conFinalZip64: sin final");
  const std::uint64_t cuenta = leerLE(bytes, final + 10, 2), tamano = leerLE(bytes, final + 12, 4),
                      inicio = leerLE(bytes, final + 16, 4);
  std::string s = bytes.substr(0, final);
  const std::uint64_t pos64 = s.size();
  // 44 is the length of what follows the size field: 2 + 2 + 4 + 4 + 4 * 8.
  s += enLE(0x06064b50, 4) + enLE(44, 8) + enLE(45, 2) + enLE(45, 2) + enLE(0, 4) + enLE(0, 4) +
       enLE(cuenta, 8) + enLE(cuenta, 8) + enLE(tamano, 8) + enLE(inicio, 8);
  s += enLE(0x07064b50, 4) + enLE(0, 4) + enLE(pos64, 8) + enLE(1, 4);
  s += enLE(0x06054b50, 4) + enLE(0, 2) + enLE(0, 2) + enLE(0xFFFF, 2) + enLE(0xFFFF, 2) +
       enLE(0xFFFFFFFF, 4) + enLE(0xFFFFFFFF, 4) + enLE(0, 2);
  return s;
}

void escribirCifrado(const std::string& ruta, const EntradasPrueba& entradas,
                     const std::string& clave) {
  int fd = open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) throw std::runtime_error("escribirCifrado: no se crea " + ruta);
  // Una sola derivación de claves para todas: cada entrada sigue siendo AE-2 válida.
  Resultado<MaterialAes> m = nuevoMaterial(clave);
  EscritorZip w(fd, ruta);
  // Once a step fails the later ones are skipped, so e keeps the first error and fd is closed
  // before the throw.
  Estado e = m ? exito() : m.error();
  for (const auto& [nombre, contenido] : entradas) {
    if (e) e = w.crearEntrada(nombre, m.valor(), ModoEntrada::Deflate);
    if (e) e = w.escribir(contenido.data(), contenido.size());
  }
  if (e) e = w.cerrar();
  close(fd);
  if (!e) throw std::runtime_error("escribirCifrado: " + e.mensaje());
}

std::string listaSumasDe(const EntradasPrueba& entradas) {
  std::string lista;
  for (const auto& [nombre, contenido] : entradas) {
    ResumenSha256 sha;
    if (!sha.agregar(contenido.data(), contenido.size()))
      throw std::runtime_error("listaSumasDe: SHA-256");
    lista += lineaSuma(sha.terminar().valor(), nombre);
  }
  return lista;
}

// The list goes in last and covers the given entries, not itself.
void escribirConLista(const std::string& ruta, const EntradasPrueba& entradas,
                      const std::string& clave) {
  EntradasPrueba conLista = entradas;
  conLista.emplace_back(kNombreListaSumas, listaSumasDe(entradas));
  escribirCifrado(ruta, conLista, clave);
}

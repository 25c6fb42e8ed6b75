/*
 * Locates a ZIP's central directory from the end of the file and turns it into a list of entries.
 * leerDirectorioZip first finds the final record, goes through the ZIP64 locator and record if a
 * field is saturated, and checks that the directory ends exactly where those records begin. It
 * then reads the entries in order through LectorTramo, while leerExtras and resolverZip64 fill in
 * the AES data and the 64-bit values. The first inconsistency ends the read with an error, so no
 * partial directory is returned.
 */
#include "zip/directorio_zip.h"

#include <algorithm>
#include <cstring>

#include "zip/formato_zip.h"

namespace {

constexpr std::size_t kLargoFinal = 22;
constexpr std::size_t kLargoLocalizador64 = 20;
constexpr std::size_t kLargoFinal64 = 56;
constexpr std::size_t kLargoCentral = 46;
constexpr std::size_t kBufferDirectorio = 64 * 1024;

Error danado(const std::string& que) {
  return Error{"el directorio central está dañado: " + que};
}

// Lee en orden el tramo [desde, hasta) del archivo a través de un búfer.
class LectorTramo {
 public:
  // Keeps a reference to a, which therefore has to outlive the reader.
  LectorTramo(const ArchivoPosicional& a, std::uint64_t desde, std::uint64_t hasta)
      : a_(a), pos_(desde), hasta_(hasta), buf_(kBufferDirectorio) {}

  // Counts both what has not been read from the file and what is still waiting in the buffer.
  std::uint64_t restante() const { return hasta_ - pos_ + (largo_ - usado_); }

  // Copia n bytes a destino; error si el tramo se acaba antes.
  Estado leer(void* destino, std::size_t n) {
    auto* d = static_cast<std::uint8_t*>(destino);
    while (n > 0) {
      // Refills only once the buffer is used up, and never past hasta_, so a request may span
      // several refills.
      if (usado_ == largo_) {
        if (pos_ == hasta_) return Error{"se acaba antes de tiempo"};
        std::size_t k =
            static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size(), hasta_ - pos_));
        Estado e = leerEn(a_, pos_, buf_.data(), k);
        if (!e) return e;
        pos_ += k;
        largo_ = k;
        usado_ = 0;
      }
      std::size_t k = std::min(n, largo_ - usado_);
      std::memcpy(d, buf_.data() + usado_, k);
      usado_ += k;
      d += k;
      n -= k;
    }
    return exito();
  }

 private:
  const ArchivoPosicional& a_;
  std::uint64_t pos_, hasta_;
  std::vector<std::uint8_t> buf_;
  std::size_t largo_ = 0, usado_ = 0;
};

// Resuelve los campos de 32 bits en 0xFFFFFFFF con el campo ZIP64 (0x0001), en su orden.
bool resolverZip64(const std::string& datos, EntradaDirectorio& e, bool originalEnMax,
                   bool comprimidoEnMax, bool desplazamientoEnMax) {
  std::size_t p = 0;
  const auto* b = reinterpret_cast<const std::uint8_t*>(datos.data());
  for (auto [enMax, campo] :
       {std::pair{originalEnMax, &e.original}, std::pair{comprimidoEnMax, &e.comprimido},
        std::pair{desplazamientoEnMax, &e.desplazamiento}}) {
    // The ZIP64 field holds values only for the saturated 32-bit fields. If just the offset is
    // saturated, it sits at byte 0 of the data, not at byte 16.
    if (!enMax) continue;
    if (p + 8 > datos.size()) return false;
    *campo = le64(b + p);
    p += 8;
  }
  return true;
}

// Recorre los campos extra de una entrada: AES y ZIP64. Falso si los largos no cuadran.
bool leerExtras(const std::string& extra, EntradaDirectorio& e, bool originalEnMax,
                bool comprimidoEnMax, bool desplazamientoEnMax) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(extra.data());
  std::size_t p = 0;
  bool zip64 = false;
  while (p + 4 <= extra.size()) {
    std::uint16_t id = le16(b + p), largo = le16(b + p + 2);
    p += 4;
    // p is at most extra.size() here, so the subtraction cannot wrap, and the reads below stay
    // inside the string.
    if (largo > extra.size() - p) return false;
    if (id == 0x9901 && largo >= 7) {
      e.conAes = true;
      e.versionAes = le16(b + p);
      e.fuerzaAes = b[p + 4];
      e.metodoReal = le16(b + p + 5);
    } else if (id == 0x0001 && !zip64) {
      zip64 = true;
      if (!resolverZip64(extra.substr(p, largo), e, originalEnMax, comprimidoEnMax,
                         desplazamientoEnMax))
        return false;
    }
    p += largo;
  }
  // One to three leftover bytes cannot hold an id and a length, so the extra data is rejected.
  if (p != extra.size()) return false;
  // A saturated 32-bit value without a ZIP64 field has no real value to take its place.
  return zip64 || !(originalEnMax || comprimidoEnMax || desplazamientoEnMax);
}

// Dónde está el registro final: el último cuya firma y largo de comentario llegan justo al fin.
Resultado<std::uint64_t> buscarRegistroFinal(const ArchivoPosicional& a) {
  if (a.tamano < kLargoFinal)
    return Error{"el archivo está cortado o no es un ZIP: no tiene registro final"};
  // The comment length is a 16-bit field, so the record cannot start further back than this tail.
  const std::uint64_t cola = std::min<std::uint64_t>(a.tamano, kLargoFinal + kMax16);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(cola));
  Estado e = leerEn(a, a.tamano - cola, buf.data(), buf.size());
  if (!e) return e.error();
  // Goes backwards from the last offset where a whole record fits. The decrement inside the
  // condition lets i reach 0 without wrapping: a 22-byte buffer gets exactly one pass, with i = 0.
  for (std::size_t i = buf.size() - kLargoFinal + 1; i-- > 0;) {
    if (le32(&buf[i]) != kFirmaFinal) continue;
    // The signature may also appear by chance inside the comment; requiring the comment to end
    // exactly at the end of the file discards most such matches.
    if (le16(&buf[i + 20]) == buf.size() - i - kLargoFinal) return a.tamano - cola + i;
  }
  return Error{"el archivo está cortado o no es un ZIP: no tiene registro final"};
}

}  // namespace

Resultado<DirectorioZip> leerDirectorioZip(const ArchivoPosicional& a) {
  Resultado<std::uint64_t> posFinal = buscarRegistroFinal(a);
  if (!posFinal) return posFinal.error();
  std::uint8_t f[kLargoFinal];
  Estado e = leerEn(a, posFinal.valor(), f, sizeof f);
  if (!e) return e.error();
  std::uint64_t cuenta = le16(f + 10), tamano = le32(f + 12), inicio = le32(f + 16);
  if (le16(f + 4) != 0 || le16(f + 6) != 0 || le16(f + 8) != cuenta)
    return danado("archivo de varios discos");
  std::uint64_t finCentral = posFinal.valor();
  // One saturated field is enough to mean that the real values are in the ZIP64 record.
  if (cuenta == kMax16 || tamano == kMax32 || inicio == kMax32) {
    // ZIP64: el localizador va justo antes del registro final.
    if (posFinal.valor() < kLargoLocalizador64) return danado("falta el localizador ZIP64");
    std::uint8_t l[kLargoLocalizador64];
    e = leerEn(a, posFinal.valor() - kLargoLocalizador64, l, sizeof l);
    if (!e) return e.error();
    std::uint64_t pos64 = le64(l + 8);
    if (le32(l) != kFirmaLocalizador64 || !cabeEn(pos64, kLargoFinal64, posFinal.valor()))
      return danado("el localizador ZIP64 no es válido");
    std::uint8_t r[kLargoFinal64];
    e = leerEn(a, pos64, r, sizeof r);
    if (!e) return e.error();
    // The size stored in the record leaves out its first 12 bytes (signature and the size itself),
    // so the minimum is 56 - 12 = 44. Both entry counts must also agree, as in the classic record.
    if (le32(r) != kFirmaFinal64 || le64(r + 4) < kLargoFinal64 - 12 ||
        le64(r + 24) != le64(r + 32))
      return danado("el registro final ZIP64 no es válido");
    cuenta = le64(r + 32);
    tamano = le64(r + 40);
    inicio = le64(r + 48);
    // With ZIP64 the directory ends where its 64-bit record starts, not at the classic final
    // record.
    finCentral = pos64;
  }
  if (!cabeEn(inicio, tamano, finCentral) || inicio + tamano != finCentral)
    return danado("su tamaño o su posición no cuadran con el registro final");
  // Each entry takes at least 46 bytes, so a 920-byte directory can hold 20 at most. This bounds
  // the count before reserve uses it to ask for memory.
  if (cuenta > tamano / kLargoCentral) return danado("dice tener más entradas de las que caben");

  DirectorioZip dir;
  dir.inicioCentral = inicio;
  dir.entradas.reserve(static_cast<std::size_t>(cuenta));
  LectorTramo lector(a, inicio, finCentral);
  for (std::uint64_t i = 0; i < cuenta; i++) {
    std::uint8_t c[kLargoCentral];
    e = lector.leer(c, sizeof c);
    if (!e) return danado("la entrada " + std::to_string(i + 1) + " " + e.mensaje());
    if (le32(c) != kFirmaCentral)
      return danado("la entrada " + std::to_string(i + 1) + " no tiene su firma");
    EntradaDirectorio ent;
    ent.banderas = le16(c + 8);
    ent.metodo = le16(c + 10);
    ent.crc = le32(c + 16);
    ent.comprimido = le32(c + 20);
    ent.original = le32(c + 24);
    ent.desplazamiento = le32(c + 42);
    std::size_t largoNombre = le16(c + 28), largoExtra = le16(c + 30),
                largoComentario = le16(c + 32);
    // Checked before the strings are sized, so their lengths never exceed what is left of the
    // directory.
    if (largoNombre + largoExtra + largoComentario > lector.restante())
      return danado("la entrada " + std::to_string(i + 1) + " pasa del final del directorio");
    ent.nombre.resize(largoNombre);
    std::string extra(largoExtra, '\0'), comentario(largoComentario, '\0');
    e = lector.leer(ent.nombre.data(), largoNombre);
    if (e) e = lector.leer(extra.data(), largoExtra);
    // The comment is not kept; reading it moves the reader on to the next entry's signature.
    if (e) e = lector.leer(comentario.data(), largoComentario);
    if (!e) return danado("la entrada " + std::to_string(i + 1) + " " + e.mensaje());
    // The flags are computed from the 32-bit values before leerExtras overwrites them with the
    // 64-bit ones.
    if (!leerExtras(extra, ent, ent.original == kMax32, ent.comprimido == kMax32,
                    ent.desplazamiento == kMax32))
      return danado("los campos extra de " + ent.nombre + " no son válidos");
    // Compared after ZIP64 is resolved, so it is the real offset that must fall before the
    // directory.
    if (ent.desplazamiento >= inicio)
      return danado("el encabezado local de " + ent.nombre + " cae fuera de los datos");
    dir.entradas.push_back(std::move(ent));
  }
  // The entry count and the directory size must describe the same bytes.
  if (lector.restante() != 0) return danado("sobran bytes tras la última entrada");
  return dir;
}

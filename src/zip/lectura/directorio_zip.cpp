#include "zip/lectura/directorio_zip.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "zip/formato/formato_zip.h"
#include "zip/formato/nombre_entrada.h"
#include "zip/formato/ruta_unicode.h"

namespace {

constexpr std::size_t kBufferDirectorio = 64 * 1024;
// Banderas de propósito general que puede traer una entrada: cifrada (0), opciones de Deflate (1 y
// 2), descriptor de datos (3) y nombre en UTF-8 (11).
constexpr std::uint16_t kBanderasAdmitidas = 0x080F;
constexpr std::uint16_t kBanderaUtf8 = 0x0800;

Error danado(const std::string& que) {
  return Error{"el directorio central está dañado: " + que};
}

// Lee en orden el tramo [desde, hasta) del archivo a través de un búfer.
class LectorTramo {
 public:
  LectorTramo(const ArchivoPosicional& a, std::uint64_t desde, std::uint64_t hasta)
      : a_(a), pos_(desde), hasta_(hasta), buf_(kBufferDirectorio) {}

  std::uint64_t restante() const { return hasta_ - pos_ + (largo_ - usado_); }

  // Copia n bytes a destino (o los salta si destino es nulo); error si el tramo se acaba antes.
  Estado leer(void* destino, std::size_t n) {
    auto* d = static_cast<std::uint8_t*>(destino);
    while (n > 0) {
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
      if (d) {
        std::memcpy(d, buf_.data() + usado_, k);
        d += k;
      }
      usado_ += k;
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
bool resolverZip64(const std::uint8_t* b, std::size_t largo, EntradaDirectorio& e,
                   bool originalEnMax, bool comprimidoEnMax, bool desplazamientoEnMax) {
  std::size_t p = 0;
  for (auto [enMax, campo] :
       {std::pair{originalEnMax, &e.original}, std::pair{comprimidoEnMax, &e.comprimido},
        std::pair{desplazamientoEnMax, &e.desplazamiento}}) {
    if (!enMax) continue;
    if (p + 8 > largo) return false;
    *campo = le64(b + p);
    p += 8;
  }
  return true;
}

// Anota el primer defecto de una entrada.
void anotar(EntradaDirectorio& e, const char* defecto) {
  if (!e.defecto) e.defecto = defecto;
}

// Recorre los campos extra de una entrada: AES, ZIP64 y ruta Unicode. Falso si los largos no
// cuadran o falta el campo ZIP64 que piden los campos en 0xFFFFFFFF; un campo AES o una ruta
// Unicode que no sirven quedan como defecto de la entrada.
bool leerExtras(std::string_view extra, EntradaDirectorio& e, bool originalEnMax,
                bool comprimidoEnMax, bool desplazamientoEnMax) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(extra.data());
  std::size_t p = 0;
  bool zip64 = false;
  int aes = 0, unicode = 0;
  const char* defectoAes = nullptr;
  bool unicodeAjena = false;
  while (p + 4 <= extra.size()) {
    std::uint16_t id = le16(b + p), largo = le16(b + p + 2);
    p += 4;
    if (largo > extra.size() - p) return false;
    if (id == kExtraAes) {
      aes++;
      if (largo != kLargoDatosAes) {
        defectoAes = "el campo AES (0x9901) no mide 7 bytes";
      } else {
        e.versionAes = le16(b + p);
        if (b[p + 2] != 'A' || b[p + 3] != 'E')
          defectoAes = "el campo AES (0x9901) no trae el proveedor \"AE\"";
        e.fuerzaAes = b[p + 4];
        e.metodoReal = le16(b + p + 5);
      }
    } else if (id == kExtraZip64 && !zip64) {
      zip64 = true;
      if (!resolverZip64(b + p, largo, e, originalEnMax, comprimidoEnMax, desplazamientoEnMax))
        return false;
    } else if (id == kExtraRutaUnicode) {
      unicode++;
      if (!esRutaUnicodeDe(extra.substr(p, largo), e.nombre)) unicodeAjena = true;
    }
    p += largo;
  }
  if (p != extra.size()) return false;
  if (aes > 1) anotar(e, "el campo AES (0x9901) está repetido");
  if (defectoAes) anotar(e, defectoAes);
  e.conAes = aes == 1 && !defectoAes;
  // 7-Zip y unzip muestran y extraen el nombre de la ruta Unicode si su CRC-32 es el del nombre:
  // tiene que ser el mismo nombre, o la lista no diría nada de lo que se extrae.
  if (unicode > 1) anotar(e, "la ruta Unicode (campo 0x7075) está repetida");
  if (unicodeAjena)
    anotar(e,
           "la ruta Unicode (campo 0x7075) no es la de su nombre: 7-Zip y unzip mostrarían y "
           "extraerían otro nombre");
  // Con el bit 11 el nombre ya dice ser UTF-8 y se extrae tal cual.
  if (unicode == 0 && !(e.banderas & kBanderaUtf8) && entradaLlevaRutaUnicode(e.nombre))
    anotar(e, "le falta la ruta Unicode (campo 0x7075) de su nombre");
  e.conRutaUnicode = unicode == 1 && !unicodeAjena;
  return zip64 || !(originalEnMax || comprimidoEnMax || desplazamientoEnMax);
}

// Defecto de las banderas de propósito general, si traen una que no se admite.
const char* defectoBanderas(std::uint16_t banderas) {
  if (banderas & 0x0040)
    return "tiene puesta la bandera de cifrado fuerte (bit 6), que no se admite";
  if (banderas & ~kBanderasAdmitidas)
    return "tiene puesta una bandera de propósito general que no se admite (solo los bits 0 a 3 "
           "y 11)";
  return nullptr;
}

// Dónde está el registro final: el último cuya firma y largo de comentario llegan justo al fin.
Resultado<std::uint64_t> buscarRegistroFinal(const ArchivoPosicional& a) {
  if (a.tamano < kLargoFinal)
    return Error{"el archivo está cortado o no es un ZIP: no tiene registro final"};
  const std::uint64_t cola = std::min<std::uint64_t>(a.tamano, kLargoFinal + kMax16);
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(cola));
  Estado e = leerEn(a, a.tamano - cola, buf.data(), buf.size());
  if (!e) return e.error();
  for (std::size_t i = buf.size() - kLargoFinal + 1; i-- > 0;) {
    if (le32(&buf[i]) != kFirmaFinal) continue;
    if (le16(&buf[i + 20]) == buf.size() - i - kLargoFinal) return a.tamano - cola + i;
  }
  return Error{"el archivo está cortado o no es un ZIP: no tiene registro final"};
}

// Dónde está el directorio central según los registros finales.
struct UbicacionCentral {
  std::uint64_t cuenta = 0, tamano = 0, inicio = 0;
  std::uint64_t fin = 0;  // donde empiezan los registros finales
};

// Lee el registro final en posFinal y, si sus campos lo piden, el localizador y el registro final
// ZIP64, con sus campos de discos y de tamaño como los escribe un archivo de un solo disco.
Resultado<UbicacionCentral> ubicarCentral(const ArchivoPosicional& a, std::uint64_t posFinal) {
  std::uint8_t f[kLargoFinal];
  Estado e = leerEn(a, posFinal, f, sizeof f);
  if (!e) return e.error();
  UbicacionCentral u{le16(f + 10), le32(f + 12), le32(f + 16), posFinal};
  if (le16(f + 4) != 0 || le16(f + 6) != 0 || le16(f + 8) != u.cuenta)
    return danado("archivo de varios discos");
  if (u.cuenta != kMax16 && u.tamano != kMax32 && u.inicio != kMax32) return u;

  // ZIP64: el localizador va justo antes del registro final y el registro ZIP64 (de 56 bytes,
  // sin datos extensibles) justo antes del localizador.
  if (posFinal < kLargoLocalizador64) return danado("falta el localizador ZIP64");
  const std::uint64_t posLocalizador = posFinal - kLargoLocalizador64;
  std::uint8_t l[kLargoLocalizador64];
  e = leerEn(a, posLocalizador, l, sizeof l);
  if (!e) return e.error();
  if (le32(l) != kFirmaLocalizador64) return danado("falta el localizador ZIP64");
  if (le32(l + 4) != 0 || le32(l + 16) != 1)
    return danado("el localizador ZIP64 es de un archivo de varios discos");
  const std::uint64_t pos64 = le64(l + 8);
  if (!cabeEn(pos64, kLargoFinal64, posLocalizador))
    return danado("el localizador ZIP64 no es válido");
  std::uint8_t r[kLargoFinal64];
  e = leerEn(a, pos64, r, sizeof r);
  if (!e) return e.error();
  if (le32(r) != kFirmaFinal64) return danado("el registro final ZIP64 no tiene su firma");
  if (le64(r + 4) != kLargoFinal64 - 12)
    return danado("el campo de tamaño del registro final ZIP64 no es 44");
  if (pos64 + kLargoFinal64 != posLocalizador)
    return danado("el registro final ZIP64 no está justo antes de su localizador");
  if (le32(r + 16) != 0 || le32(r + 20) != 0)
    return danado("el número de disco del registro final ZIP64 no es 0");
  if (le64(r + 24) != le64(r + 32))
    return danado("las dos cuentas de entradas del registro final ZIP64 no coinciden");
  const UbicacionCentral u64{le64(r + 32), le64(r + 40), le64(r + 48), pos64};
  // Cada campo de 16 o 32 bits del registro final dice "ver ZIP64" o el mismo valor.
  if ((u.cuenta != kMax16 && u.cuenta != u64.cuenta) ||
      (u.tamano != kMax32 && u.tamano != u64.tamano) ||
      (u.inicio != kMax32 && u.inicio != u64.inicio))
    return danado(
        "la cuenta, el tamaño o la posición del registro final no es 0xFFFF(FFFF) ni la del "
        "registro ZIP64");
  return u64;
}

// Primer paso por los registros centrales: revisa sus firmas y largos y mide sus nombres, para
// reservar justo lo que el archivo tiene.
Resultado<std::uint64_t> medirNombres(const ArchivoPosicional& a, const UbicacionCentral& u) {
  LectorTramo lector(a, u.inicio, u.fin);
  std::uint64_t bytes = 0;
  for (std::uint64_t i = 0; i < u.cuenta; i++) {
    const std::string cual = "la entrada " + std::to_string(i + 1);
    std::uint8_t c[kLargoCentral];
    Estado e = lector.leer(c, sizeof c);
    if (!e) return danado(cual + " " + e.mensaje());
    if (le32(c) != kFirmaCentral) return danado(cual + " no tiene su firma");
    std::size_t largoNombre = le16(c + 28), resto = largoNombre + le16(c + 30) + le16(c + 32);
    if (resto > lector.restante()) return danado(cual + " pasa del final del directorio");
    e = lector.leer(nullptr, resto);
    if (!e) return danado(cual + " " + e.mensaje());
    bytes += largoNombre;
  }
  if (lector.restante() != 0) return danado("sobran bytes tras la última entrada");
  return bytes;
}

}  // namespace

Resultado<DirectorioZip> leerDirectorioZip(const ArchivoPosicional& a) {
  Resultado<std::uint64_t> posFinal = buscarRegistroFinal(a);
  if (!posFinal) return posFinal.error();
  Resultado<UbicacionCentral> ubicacion = ubicarCentral(a, posFinal.valor());
  if (!ubicacion) return ubicacion.error();
  const UbicacionCentral& u = ubicacion.valor();
  if (!cabeEn(u.inicio, u.tamano, u.fin) || u.inicio + u.tamano != u.fin)
    return danado("su tamaño o su posición no cuadran con el registro final");
  if (u.cuenta > u.tamano / kLargoCentral)
    return danado("dice tener más entradas de las que caben");
  // Solo se reserva lo que los registros de verdad ocupan: una cuenta que miente no llega aquí.
  Resultado<std::uint64_t> bytesNombres = medirNombres(a, u);
  if (!bytesNombres) return bytesNombres.error();

  DirectorioZip dir;
  dir.inicioCentral = u.inicio;
  try {
    dir.entradas.reserve(static_cast<std::size_t>(u.cuenta));
    dir.nombres.reserve(static_cast<std::size_t>(bytesNombres.valor()));
  } catch (const std::exception&) {  // std::bad_alloc o std::length_error
    return Error{"el directorio central tiene " + std::to_string(u.cuenta) +
                 " entradas: no caben en la memoria para revisarlas"};
  }
  LectorTramo lector(a, u.inicio, u.fin);
  std::string extra;
  for (std::uint64_t i = 0; i < u.cuenta; i++) {
    const std::string cual = "la entrada " + std::to_string(i + 1);
    std::uint8_t c[kLargoCentral];
    Estado e = lector.leer(c, sizeof c);
    if (!e) return danado(cual + " " + e.mensaje());
    if (le32(c) != kFirmaCentral) return danado(cual + " no tiene su firma");
    EntradaDirectorio ent;
    ent.banderas = le16(c + 8);
    ent.metodo = le16(c + 10);
    ent.crc = le32(c + 16);
    ent.comprimido = le32(c + 20);
    ent.original = le32(c + 24);
    ent.desplazamiento = le32(c + 42);
    std::size_t largoNombre = le16(c + 28), largoExtra = le16(c + 30),
                largoComentario = le16(c + 32);
    if (largoNombre + largoExtra + largoComentario > lector.restante())
      return danado(cual + " pasa del final del directorio");
    // Los nombres van uno tras otro en la reserva del primer paso, que no se mueve.
    if (largoNombre > dir.nombres.capacity() - dir.nombres.size())
      return Error{"el archivo cambió mientras se leía su directorio central"};
    const std::size_t desde = dir.nombres.size();
    dir.nombres.resize(desde + largoNombre);
    extra.resize(largoExtra);
    e = lector.leer(dir.nombres.data() + desde, largoNombre);
    if (e) e = lector.leer(extra.data(), largoExtra);
    if (e) e = lector.leer(nullptr, largoComentario);
    if (!e) return danado(cual + " " + e.mensaje());
    ent.nombre = std::string_view(dir.nombres.data() + desde, largoNombre);

    anotar(ent, problemaNombreEntrada(ent.nombre));
    if (le16(c + 34) != 0) anotar(ent, "el número de disco de su registro central no es 0");
    anotar(ent, defectoBanderas(ent.banderas));
    if (!leerExtras(extra, ent, ent.original == kMax32, ent.comprimido == kMax32,
                    ent.desplazamiento == kMax32))
      return danado("los campos extra de " + std::string(ent.nombre) + " no son válidos");
    if (!ent.nombre.empty() && ent.nombre.back() == '/' && ent.original != 0)
      anotar(ent, "es una carpeta y trae datos");
    if (ent.desplazamiento >= u.inicio)
      return danado("el encabezado local de " + std::string(ent.nombre) +
                    " cae fuera de los datos");
    dir.entradas.push_back(ent);
  }
  if (lector.restante() != 0) return danado("sobran bytes tras la última entrada");
  return dir;
}

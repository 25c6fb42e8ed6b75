/*
 * Checks one encrypted ZIP entry against what the central directory says about it. revisar leads:
 * leerLocal reads and matches the local header, revisarExtrasLocales walks its extra fields, then
 * the keys are derived and each chunk is authenticated, decrypted, inflated if needed and handed
 * to recibir to be measured and hashed. revisarDescriptor comes near the end, for entries that
 * carry a descriptor. Buffers and the cipher, inflate and hash states live in Contexto and are
 * reused, so an instance handles one entry at a time.
 */
#include "zip/lectura/verificacion_entrada.h"

#include <openssl/crypto.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "util/descompresor_deflate.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/formato/formato_zip.h"
#include "zip/formato/ruta_unicode.h"

namespace {

constexpr std::uint8_t kFuerza256 = 3;
constexpr std::size_t kTrozo = 256 * 1024;

// Lo que dice el encabezado local de una entrada.
struct EncabezadoLocal {
  std::uint64_t inicioDatos = 0;
  bool zip64 = false;  // lleva el campo ZIP64: su descriptor usa tamaños de 64 bits
  std::uint32_t crc = 0, comprimido32 = 0, original32 = 0;
  std::uint64_t comprimido64 = 0, original64 = 0;  // del campo ZIP64, si está
  std::vector<std::uint8_t> resto;                 // su nombre y sus campos extra
  std::size_t desdeExtra = 0;                      // donde empiezan en resto los campos extra
};

// tipo stays at otro; revisar overwrites it for a wrong password or a failed authentication, which
// verificacion_zip.cpp counts apart.
RevisionEntrada falla(std::string motivo) {
  RevisionEntrada r;
  r.motivo = std::move(motivo);
  return r;
}

// Los 7 bytes del campo AES que dice el directorio central.
std::string datosAes(const EntradaDirectorio& e) {
  // Numbers go low byte first, as ZIP stores them: version 2, strength 3 and real method 8 give 02
  // 00 41 45 03 08 00, ready to compare byte for byte with the local field.
  const char d[kLargoDatosAes] = {static_cast<char>(e.versionAes),
                                  static_cast<char>(e.versionAes >> 8),
                                  'A',
                                  'E',
                                  static_cast<char>(e.fuerzaAes),
                                  static_cast<char>(e.metodoReal),
                                  static_cast<char>(e.metodoReal >> 8)};
  return std::string(d, sizeof d);
}

// Revisa los campos extra del encabezado local: toma del ZIP64 los dos tamaños, en ese orden, y el
// campo AES y la ruta Unicode tienen que ser los del directorio central. Vacío si están bien.
std::string revisarExtrasLocales(const EntradaDirectorio& e, EncabezadoLocal& l) {
  const std::uint8_t* extra = l.resto.data() + l.desdeExtra;
  const std::size_t largo = l.resto.size() - l.desdeExtra;
  std::size_t p = 0;
  int aes = 0, unicode = 0;
  bool aesIgual = false, unicodeIgual = false;
  // Each field is a 2-byte id, a 2-byte length and its data. p never passes largo, so largo - p
  // cannot wrap. With 11 bytes and a first field of length 4, p reaches 8, the 3 left are too few
  // for another field header, and the p != largo test rejects them.
  while (p + 4 <= largo) {
    std::uint16_t id = le16(extra + p), n = le16(extra + p + 2);
    p += 4;
    if (n > largo - p) return "los campos extra del encabezado local no son válidos";
    std::string_view datos(reinterpret_cast<const char*>(extra + p), n);
    if (id == kExtraZip64) {
      l.zip64 = true;
      if (n >= 8) l.original64 = le64(extra + p);
      if (n >= 16) l.comprimido64 = le64(extra + p + 8);
    } else if (id == kExtraAes) {
      aes++;
      aesIgual = datos == datosAes(e);
    } else if (id == kExtraRutaUnicode) {
      unicode++;
      unicodeIgual = esRutaUnicodeDe(datos, e.nombre);
    }
    p += n;
  }
  if (p != largo) return "los campos extra del encabezado local no son válidos";
  // aesIgual holds the result for the last AES field seen, so the count is what rejects a repeated
  // one.
  if (aes != 1 || !aesIgual)
    return "el campo AES (0x9901) del encabezado local no coincide con el del directorio central";
  if (e.conRutaUnicode ? unicode != 1 || !unicodeIgual : unicode != 0)
    return "la ruta Unicode (campo 0x7075) del encabezado local no coincide con la del directorio "
           "central";
  return "";
}

}  // namespace

struct RevisorEntradas::Contexto {
  ArchivoPosicional archivo;
  std::uint64_t finDatos = 0;
  std::string password;
  std::vector<std::uint8_t> entrada = std::vector<std::uint8_t>(kTrozo);
  std::vector<std::uint8_t> salida = std::vector<std::uint8_t>(kTrozo);
  CifradorAes aes;
  // Negative window bits select raw Deflate with a 32 KiB window, since ZIP data has no zlib
  // header or trailer.
  DescompresorDeflate inflado{-15};
  ResumenSha256 sha;
};

RevisorEntradas::RevisorEntradas(const ArchivoPosicional& archivo, std::uint64_t finDatos,
                                 std::string password)
    : st_(std::make_unique<Contexto>()) {
  st_->archivo = archivo;
  st_->finDatos = finDatos;
  st_->password = std::move(password);
}

RevisorEntradas::~RevisorEntradas() = default;

namespace {

// Lee y revisa el encabezado local de e contra el directorio central.
Resultado<EncabezadoLocal> leerLocal(const ArchivoPosicional& a, std::uint64_t finDatos,
                                     const EntradaDirectorio& e) {
  std::uint8_t h[kLargoLocal];
  // The limit is finDatos, not the file size, so a header cannot run into the central directory.
  if (!cabeEn(e.desplazamiento, kLargoLocal, finDatos) || !leerEn(a, e.desplazamiento, h, sizeof h))
    return Error{"el encabezado local pasa del final de los datos"};
  if (le32(h) != kFirmaLocal) return Error{"el encabezado local no tiene su firma"};
  std::size_t largoNombre = le16(h + 26), largoExtra = le16(h + 28);
  const std::uint64_t desdeNombre = e.desplazamiento + kLargoLocal;
  if (!cabeEn(desdeNombre, largoNombre + largoExtra, finDatos))
    return Error{"el encabezado local pasa del final de los datos"};
  std::vector<std::uint8_t> resto(largoNombre + largoExtra);
  Estado leido = leerEn(a, desdeNombre, resto.data(), resto.size());
  if (!leido) return leido.error();
  if (e.nombre.size() != largoNombre ||
      std::memcmp(resto.data(), e.nombre.data(), largoNombre) != 0 || le16(h + 6) != e.banderas ||
      le16(h + 8) != e.metodo)
    return Error{"el encabezado local no coincide con el directorio central"};
  EncabezadoLocal l;
  l.resto = std::move(resto);
  l.desdeExtra = largoNombre;
  l.inicioDatos = desdeNombre + largoNombre + largoExtra;
  // These values are only stored here, because with flag bit 3 the real ones come in the
  // descriptor; revisar decides whether to compare them.
  l.crc = le32(h + 14);
  l.comprimido32 = le32(h + 18);
  l.original32 = le32(h + 22);
  return l;
}

// Revisa el descriptor de datos que sigue a los datos (con o sin firma) contra el directorio;
// devuelve dónde termina.
Resultado<std::uint64_t> revisarDescriptor(const ArchivoPosicional& a, std::uint64_t finDatos,
                                           const EntradaDirectorio& e, const EncabezadoLocal& l) {
  // Relies on revisar having checked that the data ends at or before finDatos; otherwise finDatos
  // - pos below would wrap.
  const std::uint64_t pos = l.inicioDatos + e.comprimido;
  const std::size_t largoTamanos = l.zip64 ? 16 : 8;
  std::uint8_t d[4 + 4 + 16];
  std::size_t largo = std::min<std::uint64_t>(sizeof d, finDatos - pos);
  if (largo < 4 + largoTamanos || !leerEn(a, pos, d, largo))
    return Error{"falta el descriptor de datos"};
  const std::uint8_t* p = d;
  if (le32(p) == kFirmaDescriptor) {
    // Without a signature 12 bytes are enough, or 20 with 64-bit sizes. A signature moves the
    // fields 4 bytes on, so the minimum rises to 16 or 24; without this second test, a signed
    // descriptor cut at 12 bytes would be read past what was loaded.
    if (largo < 8 + largoTamanos) return Error{"falta el descriptor de datos"};
    p += 4;
  }
  std::uint64_t comprimido = l.zip64 ? le64(p + 4) : le32(p + 4);
  std::uint64_t original = l.zip64 ? le64(p + 12) : le32(p + 8);
  if (le32(p) != e.crc || comprimido != e.comprimido || original != e.original)
    return Error{"el descriptor de datos no coincide con el directorio central"};
  // p - d is 4 with a signature and 0 without: a signed 32-bit descriptor ends at pos + 4 + 4 + 8
  // = pos + 16.
  return pos + static_cast<std::uint64_t>(p - d) + 4 + largoTamanos;
}

}  // namespace

RevisionEntrada RevisorEntradas::revisar(const EntradaDirectorio& e,
                                         const ReceptorDatos* receptor) {
  Contexto& s = *st_;
  if (e.defecto) return falla(e.defecto);
  Resultado<EncabezadoLocal> local = leerLocal(s.archivo, s.finDatos, e);
  if (!local) return falla(local.mensaje());
  EncabezadoLocal& l = local.valor();

  if (!(e.banderas & 1)) return falla("la entrada no está cifrada");
  if (e.metodo != kMetodoAes || !e.conAes) return falla("cifrado no admitido (solo WinZip AES)");
  if (e.fuerzaAes != kFuerza256)
    return falla("cifrado AES de fuerza " + std::to_string(e.fuerzaAes) + " no admitido");
  if (e.versionAes != 1 && e.versionAes != 2)
    return falla("versión de WinZip AES " + std::to_string(e.versionAes) + " no admitida");
  if (e.metodoReal != 0 && e.metodoReal != 8)
    return falla("método de compresión " + std::to_string(e.metodoReal) + " no admitido");
  if (std::string m = revisarExtrasLocales(e, l); !m.empty()) return falla(m);
  if (!(e.banderas & 8)) {
    // Sin descriptor, los tamaños y el CRC van en el encabezado local.
    std::uint64_t comprimido = l.comprimido32 == kMax32 ? l.comprimido64 : l.comprimido32;
    std::uint64_t original = l.original32 == kMax32 ? l.original64 : l.original32;
    if (l.crc != e.crc || comprimido != e.comprimido || original != e.original)
      return falla("el encabezado local no coincide con el directorio central");
  }
  // With a 256-bit key, WinZip AES adds a 16-byte salt, a 2-byte verifier and a 10-byte code, so
  // 128 compressed bytes hold 100 of ciphertext. Requiring at least this much keeps resta from
  // wrapping below; exactly this much means no ciphertext, as in an empty stored entry.
  const std::uint64_t sobrecarga = kLargoSal + kLargoVerificador + kLargoAutenticacion;
  if (e.comprimido < sobrecarga) return falla("los datos cifrados son demasiado cortos");
  if (!cabeEn(l.inicioDatos, e.comprimido, s.finDatos))
    return falla("los datos pasan del final de los datos del archivo");

  MaterialAes m;
  std::uint8_t verificador[kLargoVerificador];
  Estado leido = leerEn(s.archivo, l.inicioDatos, m.sal, kLargoSal);
  if (leido) leido = leerEn(s.archivo, l.inicioDatos + kLargoSal, verificador, sizeof verificador);
  if (!leido) return falla(leido.mensaje());
  if (Estado d = derivarClaves(s.password, m); !d) return falla(d.mensaje());
  // Rejects most wrong passwords before any ciphertext is read. A match in two bytes proves
  // little, so the authentication code still decides.
  if (CRYPTO_memcmp(m.verificador, verificador, kLargoVerificador) != 0) {
    RevisionEntrada r = falla("el valor de verificación de la contraseña no coincide");
    r.tipo = TipoError::contrasenaIncorrecta;
    return r;
  }
  if (Estado d = s.aes.iniciar(m); !d) return falla(d.mensaje());

  // Un solo paso por los datos: autenticar y descifrar, desinflar, medir y resumir.
  const bool almacenado = e.metodoReal == 0;
  z_stream& z = s.inflado.z();
  if (!almacenado && !s.inflado.reiniciar()) return falla("zlib: no se pudo iniciar Inflate");
  s.sha.reiniciar();
  // A problem noted here does not return at once. Altered ciphertext usually breaks the plaintext
  // as well, so the loop keeps authenticating, and this reason is reported only if the code
  // matches.
  std::string motivoDatos;  // el primer problema de los datos descifrados
  bool finFlujo = false;
  std::uint64_t original = 0;
  std::uint32_t crc = crc32(0, nullptr, 0);
  // AE-2 normally stores 0 as the CRC, so there 0 means nothing to compare; under AE-1 a 0 is a
  // real value and is checked.
  const bool conCrc = e.versionAes == 1 || e.crc != 0;
  // Lo que sale en claro: se mide, se resume y, si se pidió, se guarda.
  auto recibir = [&](const std::uint8_t* p, std::size_t n) {
    // The count is tested before the bytes are used, which also limits how far a small stream can
    // expand: with 1,000 expected and 900 received, a block of 200 gives 1,100 and none of it is
    // hashed or passed on.
    original += n;
    if (original > e.original) {
      motivoDatos = "los datos descomprimidos pasan del tamaño del directorio central (" +
                    std::to_string(e.original) + " bytes)";
      return;
    }
    if (Estado h = s.sha.agregar(p, n); !h) motivoDatos = h.mensaje();
    if (conCrc) crc = crc32_z(crc, p, n);
    if (receptor) (*receptor)(p, n);
  };

  std::uint64_t pos = l.inicioDatos + kLargoSal + kLargoVerificador;
  std::uint64_t resta = e.comprimido - sobrecarga;
  while (resta > 0) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(resta, kTrozo));
    std::uint8_t* buf = s.entrada.data();
    leido = leerEn(s.archivo, pos, buf, k);
    if (!leido) return falla(leido.mensaje());
    pos += k;
    resta -= k;
    if (!motivoDatos.empty()) {
      // Los datos ya fallaron: solo falta saber si el código de autenticación coincide.
      if (Estado d = s.aes.agregarCifrados(buf, k); !d) return falla(d.mensaje());
      continue;
    }
    // Overwrites buf with the plaintext and also feeds the authentication, so a chunk goes through
    // either this call or agregarCifrados, never both.
    if (Estado d = s.aes.descifrar(buf, k); !d) return falla(d.mensaje());
    if (almacenado) {
      recibir(buf, k);
      continue;
    }
    z.next_in = buf;
    z.avail_in = static_cast<uInt>(k);
    while (z.avail_in > 0 && motivoDatos.empty()) {
      if (finFlujo) {
        motivoDatos = "sobran datos tras el flujo comprimido";
        break;
      }
      z.next_out = s.salida.data();
      z.avail_out = static_cast<uInt>(s.salida.size());
      const uInt antes = z.avail_in;
      int r = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR is not fatal in zlib, but with no input taken and no output produced the loop
      // would repeat forever.
      const bool sinAvance = z.avail_in == antes && z.avail_out == s.salida.size();
      if ((r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) || (r == Z_BUF_ERROR && sinAvance)) {
        motivoDatos = "los datos comprimidos están dañados";
        break;
      }
      recibir(s.salida.data(), s.salida.size() - z.avail_out);
      if (r == Z_STREAM_END) finFlujo = true;
    }
    // Salida pendiente con la entrada ya consumida.
    while (motivoDatos.empty() && !finFlujo && z.avail_out == 0) {
      // inflate may have taken all its input and still hold output that did not fit. A full buffer
      // is the sign: 1 KiB compressed near 1,000 to 1 yields about 1 MB, roughly four fills.
      z.next_out = s.salida.data();
      z.avail_out = static_cast<uInt>(s.salida.size());
      int r = inflate(&z, Z_NO_FLUSH);
      // Here Z_BUF_ERROR only means nothing was pending, because the output had ended exactly at
      // the buffer's end, so it does not count as damage.
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
        motivoDatos = "los datos comprimidos están dañados";
        break;
      }
      recibir(s.salida.data(), s.salida.size() - z.avail_out);
      if (r == Z_STREAM_END) finFlujo = true;
      if (r == Z_BUF_ERROR) break;
    }
  }

  std::uint8_t guardado[kLargoAutenticacion], calculado[kLargoAutenticacion];
  leido = leerEn(s.archivo, pos, guardado, sizeof guardado);
  if (!leido) return falla(leido.mensaje());
  if (Estado d = s.aes.autenticacion(calculado); !d) return falla(d.mensaje());
  if (CRYPTO_memcmp(guardado, calculado, kLargoAutenticacion) != 0) {
    RevisionEntrada r =
        falla("el código de autenticación no coincide: los datos cifrados se alteraron");
    r.tipo = TipoError::autenticacion;
    return r;
  }
  if (!motivoDatos.empty()) return falla(motivoDatos);
  if (!almacenado && !finFlujo) return falla("el flujo comprimido termina antes de tiempo");
  // Only a smaller total can get here, as recibir already recorded any excess in motivoDatos.
  if (original != e.original)
    return falla("el tamaño descomprimido (" + std::to_string(original) +
                 " bytes) no coincide con el del directorio central (" +
                 std::to_string(e.original) + " bytes)");
  if (conCrc && crc != e.crc) return falla("el CRC-32 no coincide");
  std::uint64_t fin = l.inicioDatos + e.comprimido;
  if (e.banderas & 8) {
    Resultado<std::uint64_t> d = revisarDescriptor(s.archivo, s.finDatos, e, l);
    if (!d) return falla(d.mensaje());
    fin = d.valor();
  }
  Resultado<ResumenBinario> resumen = s.sha.terminar();
  if (!resumen) return falla(resumen.mensaje());
  // An empty motivo marks success. fin lies past a local header and so is never 0, the value
  // verificacion_zip.cpp uses for failed entries.
  RevisionEntrada r;
  r.resumen = resumen.valor();
  r.fin = fin;
  return r;
}

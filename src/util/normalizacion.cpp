#include "util/normalizacion.h"

#include <utf8proc.h>

#include <cstdint>

#include "util/utf8.h"

namespace {

// Verdadero si el carácter puede cambiar en NFC o componerse con el anterior: marcas,
// caracteres con descomposición canónica y jamos coreanos. Ninguno está antes de U+0300.
bool cambiaEnNFC(char32_t cp) {
  if (cp < 0x300) return false;
  if (cp >= 0x1100 && cp <= 0x11FF) return true;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
  if (p->combining_class != 0) return true;
  if (p->category == UTF8PROC_CATEGORY_MN || p->category == UTF8PROC_CATEGORY_MC ||
      p->category == UTF8PROC_CATEGORY_ME)
    return true;
  return p->decomp_seqindex != UINT16_MAX && p->decomp_type == 0;
}

// Verdadero si la forma NFC del texto puede ser otra. Un byte menor que 0xCC es ASCII, sigue
// una secuencia o empieza un carácter anterior a U+0300: no se decodifica. UTF-8 inválido da
// falso: el texto queda tal cual.
bool puedeCambiarEnNFC(std::string_view texto) {
  for (std::size_t i = 0; i < texto.size();) {
    if (static_cast<unsigned char>(texto[i]) < 0xCC) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t n = decodificarUtf8(texto, i, cp);
    if (n == 0) return false;
    if (cambiaEnNFC(cp)) return true;
    i += n;
  }
  return false;
}

}  // namespace

std::string_view normalizarNFC(std::string_view texto, BufferMalloc& buffer) {
  if (!puedeCambiarEnNFC(texto)) return texto;
  utf8proc_uint8_t* salida = nullptr;
  utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(texto.data()),
                   static_cast<utf8proc_ssize_t>(texto.size()), &salida,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  buffer.reset(reinterpret_cast<char*>(salida));
  if (n < 0) return texto;
  return std::string_view(buffer.get(), static_cast<std::size_t>(n));
}

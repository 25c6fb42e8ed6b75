#include "expediente/nombres_paciente.h"

#include "util/texto_unicode.h"

namespace {

// Largo máximo de un nombre de archivo o carpeta en Linux (NAME_MAX).
const std::size_t kMaxNombre = 255;

// Cambia por "-" cada byte de s que esté en cambiar (que puede incluir el nulo).
std::string reemplazarPorGuion(const std::string& s, std::string_view cambiar) {
  std::string r = s;
  for (char& c : r)
    if (cambiar.find(c) != std::string_view::npos) c = '-';
  return r;
}

}  // namespace

std::string sanitizarDir(const std::string& s) {
  using namespace std::string_view_literals;
  return std::string(recortarBlancosUnicode(reemplazarPorGuion(s, "/:\0"sv)));
}

std::string codigoEnRuta(const std::string& codigo) {
  using namespace std::string_view_literals;
  return reemplazarPorGuion(codigo, "/\0"sv);
}

std::string nombreCarpetaPaciente(const std::string& codigo, const std::string& nombre) {
  std::string n = codigoEnRuta(codigo) + " - " + sanitizarDir(nombre);
  if (n.size() <= kMaxNombre) return n;
  // Se corta antes del byte de inicio del carácter que no cabe entero.
  std::size_t corte = kMaxNombre;
  while (corte > 0 && (static_cast<unsigned char>(n[corte]) & 0xC0) == 0x80) --corte;
  n.resize(corte);
  return n;
}

std::string rutaExpediente(const std::string& carpeta, const std::string& codigo) {
  return carpeta + "/" + codigoEnRuta(codigo) + " - Expediente.pdf";
}

std::string rutaCaja(const std::string& carpeta, const std::string& codigo) {
  return carpeta + "/" + codigoEnRuta(codigo) + " - Caja.pdf";
}

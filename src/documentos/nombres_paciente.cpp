#include "documentos/nombres_paciente.h"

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

// n cortado a lo más max bytes antes del byte de inicio del carácter que no cabe entero.
std::string recortarNombre(std::string n, std::size_t max) {
  if (n.size() <= max) return n;
  std::size_t corte = max;
  while (corte > 0 && (static_cast<unsigned char>(n[corte]) & 0xC0) == 0x80) --corte;
  n.resize(corte);
  return n;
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
  return recortarNombre(codigoEnRuta(codigo) + " - " + sanitizarDir(nombre), kMaxNombre);
}

std::string nombreCarpetaDistinta(const std::string& nombre,
                                  std::unordered_set<std::string>& usados) {
  std::string n = nombre;
  for (int k = 2; usados.count(n); ++k) {
    std::string sufijo = " (" + std::to_string(k) + ")";
    n = recortarNombre(nombre, kMaxNombre - sufijo.size()) + sufijo;
  }
  usados.insert(n);
  return n;
}

std::string rutaExpediente(const std::string& carpeta, const std::string& codigo) {
  return carpeta + "/" + codigoEnRuta(codigo) + " - Expediente.pdf";
}

std::string rutaCaja(const std::string& carpeta, const std::string& codigo) {
  return carpeta + "/" + codigoEnRuta(codigo) + " - Caja.pdf";
}

/*
 * The archive is parsed by leerZip for positions and read again as raw bytes, then cut at
 * inicioCentral32 into entry data and central records. Each half is edited on its own, the local
 * header offsets are kept in step, and armar joins them under a new end record. Records follow the
 * order of a.entradas, so one index selects the same entry in both.
 */
#include "ayuda/zip_cirugia.h"

#include <stdexcept>

#include "ayuda/proceso.h"

namespace {

void ponerLE(std::string& s, std::size_t pos, std::uint64_t v, int n) {
  for (int i = 0; i < n; i++) s[pos + i] = static_cast<char>(v >> (8 * i));
}

std::uint64_t leerLE(const std::string& s, std::size_t pos, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; i++)
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[pos + i])) << (8 * i);
  return v;
}

// El registro central de cada entrada, en orden.
std::vector<std::string> registrosCentrales(const std::string& bytes, const ArchivoLeido& a) {
  std::vector<std::string> r;
  std::size_t p = a.inicioCentral32;
  for (const auto& e : a.entradas) {
    // A central record is 46 fixed bytes followed by name, extra field and comment, so an 8-byte
    // name alone gives 54. Records are contiguous: one wrong length would misplace those that
    // follow.
    std::size_t largo = 46 + e.nombre.size() + e.extraCentral.size() + e.largoComentario;
    r.push_back(bytes.substr(p, largo));
    p += largo;
  }
  return r;
}

// Arma el archivo: datos de las entradas, registros centrales y registro final.
std::string armar(const std::string& datos, const std::vector<std::string>& centrales) {
  std::string s = datos;
  std::size_t inicio = s.size();
  for (const auto& c : centrales) s += c;
  // With no archive comment the end record is 22 bytes; the disk numbers and the comment length
  // stay at zero.
  std::string fin(22, '\0');
  ponerLE(fin, 0, 0x06054b50, 4);
  ponerLE(fin, 8, centrales.size(), 2);
  ponerLE(fin, 10, centrales.size(), 2);
  ponerLE(fin, 12, s.size() - inicio, 4);
  ponerLE(fin, 16, inicio, 4);
  return s + fin;
}

ArchivoLeido leerSinZip64(const std::string& ruta) {
  ArchivoLeido a = leerZip(ruta);
  if (!a.error.empty() || a.zip64) throw std::runtime_error("zip_cirugia: " + ruta + a.error);
  return a;
}

}  // namespace

std::string quitarEntrada(const std::string& ruta, std::size_t i) {
  ArchivoLeido a = leerSinZip64(ruta);
  std::string bytes = leerArchivo(ruta);
  const EntradaLeida& q = a.entradas.at(i);
  const std::uint64_t largo = q.finDescriptor - q.desplazamiento;
  std::string datos = bytes.substr(0, a.inicioCentral32);
  datos.erase(q.desplazamiento, largo);
  std::vector<std::string> centrales = registrosCentrales(bytes, a);
  centrales.erase(centrales.begin() + static_cast<long>(i));
  for (auto& c : centrales) {
    // Offset 42 holds the local header position. Removing bytes 100 to 249 moves an entry at 250
    // back to 100, while earlier entries keep their offset.
    std::uint64_t d = leerLE(c, 42, 4);
    if (d > q.desplazamiento) ponerLE(c, 42, d - largo, 4);
  }
  return armar(datos, centrales);
}

std::string injertarEntrada(const std::string& ruta, const std::string& otro, std::size_t i) {
  ArchivoLeido a = leerSinZip64(ruta);
  ArchivoLeido b = leerSinZip64(otro);
  std::string bytes = leerArchivo(ruta), bytesOtro = leerArchivo(otro);
  const EntradaLeida& e = b.entradas.at(i);
  std::string datos = bytes.substr(0, a.inicioCentral32);
  std::string central = registrosCentrales(bytesOtro, b).at(i);
  // Must come before the data is appended, while datos.size() is still the position where the
  // grafted entry will start.
  ponerLE(central, 42, datos.size(), 4);
  datos += bytesOtro.substr(e.desplazamiento, e.finDescriptor - e.desplazamiento);
  std::vector<std::string> centrales = registrosCentrales(bytes, a);
  centrales.push_back(central);
  return armar(datos, centrales);
}

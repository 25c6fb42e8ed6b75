#include "run/linea_progreso.h"

#include <charconv>
#include <vector>

#include "util/formato.h"
#include "util/utf8.h"

namespace {

// Lee "(n/m)" al final de mensaje; npos si no lo hay.
std::size_t conteoAlFinal(const std::string& mensaje, std::int64_t& n, std::int64_t& m) {
  if (mensaje.empty() || mensaje.back() != ')') return std::string::npos;
  // The last " (" is used, so earlier parentheses stay in the stage text.
  std::size_t abre = mensaje.rfind(" (");
  if (abre == std::string::npos) return std::string::npos;
  const char* p = mensaje.data() + abre + 2;
  const char* fin = mensaje.data() + mensaje.size() - 1;
  // fin points at the closing parenthesis: for "(3/10)" the first read must stop at the slash with
  // n = 3, and the second must end exactly at fin with m = 10.
  auto r1 = std::from_chars(p, fin, n);
  if (r1.ec != std::errc() || r1.ptr == fin || *r1.ptr != '/') return std::string::npos;
  auto r2 = std::from_chars(r1.ptr + 1, fin, m);
  if (r2.ec != std::errc() || r2.ptr != fin) return std::string::npos;
  return abre;
}

}  // namespace

AvanceExportacion avanceDe(const Estatus& e) {
  AvanceExportacion a;
  a.progreso = e.Progreso;
  a.total = e.PacientesTotal;
  std::int64_t n = 0, m = 0;
  std::size_t corte = conteoAlFinal(e.Mensaje, n, m);
  if (corte == std::string::npos) {
    a.etapa = e.Mensaje;
    return a;
  }
  a.etapa = e.Mensaje.substr(0, corte);
  a.hechos = n;
  a.total = m;
  return a;
}

std::string textoDuracion(std::chrono::seconds s) {
  long long t = s.count() < 0 ? 0 : s.count();
  if (t >= 3600) return formatear("%lld:%02lld:%02lld", t / 3600, t / 60 % 60, t % 60);
  return formatear("%02lld:%02lld", t / 60, t % 60);
}

std::optional<std::chrono::seconds> estimarFaltante(std::chrono::nanoseconds desdeInicio,
                                                    std::int64_t hechos, std::int64_t total) {
  if (hechos <= 0 || total < hechos) return std::nullopt;
  // With 3 of 10 done in 65 s: 21.67 s each, times 7 left, gives 151.67 s, rounded to 152.
  double porPaciente = static_cast<double>(desdeInicio.count()) / static_cast<double>(hechos);
  double ns = porPaciente * static_cast<double>(total - hechos);
  return std::chrono::seconds(static_cast<long long>(ns / 1e9 + 0.5));
}

namespace {

// Los campos de la línea en orden; los vacíos no se muestran.
std::string unirCampos(const std::vector<std::string>& campos) {
  std::string s;
  for (const std::string& c : campos) {
    if (c.empty()) continue;
    if (!s.empty()) s += " · ";
    s += c;
  }
  return s;
}

std::size_t caracteres(const std::string& texto) {
  std::size_t n = 0;
  recorrerUtf8(texto, [&](char32_t, std::string_view) { n++; });
  return n;
}

}  // namespace

namespace {

// Une etapa, porcentaje, conteo, transcurrido y faltan en a lo más columnas caracteres. Si no
// cabe, se quitan campos enteros, el menos útil primero: lo transcurrido, el porcentaje, la etapa;
// lo que quede se corta.
std::string ajustarCampos(std::vector<std::string> campos, std::size_t columnas) {
  std::string s = unirCampos(campos);
  for (std::size_t i : {3u, 1u, 0u}) {
    if (caracteres(s) <= columnas) return s;
    campos[i].clear();
    if (unirCampos(campos).empty()) break;
    s = unirCampos(campos);
  }
  return recortarColumnas(s, columnas);
}

// Megabytes de 1,048,576 bytes, como los del estatus.
double megabytes(std::uint64_t b) {
  return static_cast<double>(b) / 1048576.0;
}

std::string textoFaltan(std::optional<std::chrono::seconds> faltan) {
  return "faltan " + (faltan ? textoDuracion(*faltan) : "--:--");
}

}  // namespace

std::string lineaProgreso(const AvanceExportacion& a, std::chrono::seconds transcurrido,
                          std::optional<std::chrono::seconds> faltan, std::size_t columnas) {
  // Sin pacientes en la corrida, ese campo no va.
  return ajustarCampos(
      {a.etapa, formatear("%.1f %%", a.progreso),
       a.total > 0 ? formatear("pacientes %lld/%lld", static_cast<long long>(a.hechos),
                               static_cast<long long>(a.total))
                   : "",
       textoDuracion(transcurrido), textoFaltan(faltan)},
      columnas);
}

std::string lineaArchivo(const std::string& etapa, std::uint64_t empacados, std::uint64_t total,
                         std::chrono::seconds transcurrido,
                         std::optional<std::chrono::seconds> faltan, std::size_t columnas) {
  // Sin nada que empacar, o si los archivos crecieron al leerlos, el archivo va completo.
  double porcentaje = total == 0 || empacados >= total
                          ? 100.0
                          : 100.0 * static_cast<double>(empacados) / static_cast<double>(total);
  return ajustarCampos({etapa, formatear("%.1f %%", porcentaje),
                        formatear("%.1f/%.1f MB", megabytes(empacados), megabytes(total)),
                        textoDuracion(transcurrido), textoFaltan(faltan)},
                       columnas);
}

std::string recortarColumnas(const std::string& texto, std::size_t columnas) {
  std::string r;
  std::size_t n = 0;
  // Each code point counts as one column, whatever width the terminal gives it.
  recorrerUtf8(texto, [&](char32_t, std::string_view bytes) {
    if (n >= columnas) return;
    r.append(bytes);
    n++;
  });
  return r;
}

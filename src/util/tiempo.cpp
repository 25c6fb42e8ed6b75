#include "util/tiempo.h"

#include <date/tz.h>
#include <unistd.h>

#include <cstdio>

namespace {

const char* const kZona = "America/Mexico_City";

struct Partes {
  int anio, mes, dia, hora, minuto, segundo;
};

Partes partes(std::chrono::sys_seconds local) {
  auto dias = std::chrono::floor<date::days>(local);
  date::year_month_day ymd{dias};
  date::hh_mm_ss<std::chrono::seconds> hms{local - dias};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count())};
}

}  // namespace

std::chrono::sys_seconds horaLocalEn(Instante t, const std::string& zona) {
  auto seg = std::chrono::floor<std::chrono::seconds>(t);
  try {
    const date::time_zone* tz = date::locate_zone(zona);
    auto local = tz->to_local(seg);
    return std::chrono::sys_seconds{local.time_since_epoch()};
  } catch (...) {
    return seg;
  }
}

std::string fechaEstatus(Instante t) {
  Partes p = partes(horaLocalEn(t, kZona));
  int h12 = p.hora % 12 == 0 ? 12 : p.hora % 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d %s", p.anio, p.mes, p.dia, h12,
                p.minuto, p.segundo, p.hora < 12 ? "AM" : "PM");
  return buf;
}

std::string marcaBitacora(Instante t) {
  Partes p = partes(horaLocalEn(t, kZona));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.anio, p.mes, p.dia, p.hora,
                p.minuto, p.segundo);
  return buf;
}

std::string fechaDiagnostico(Instante t) {
  Partes p = partes(horaLocalEn(t, kZona));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", p.anio, p.mes, p.dia, p.hora,
                p.minuto, p.segundo);
  return buf;
}

void diagnostico(const std::string& mensaje) {
  std::string linea = fechaDiagnostico(std::chrono::system_clock::now()) + " " + mensaje + "\n";
  ssize_t r = write(STDERR_FILENO, linea.data(), linea.size());
  (void)r;
}

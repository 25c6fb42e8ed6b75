#include "util/tiempo.h"

#include <date/tz.h>

#include <cstdio>
#include <mutex>

namespace {

const char* const kZona = "America/Mexico_City";

// La base de zonas de date se arma y se lee sin candado propio la primera vez que se usa: dos hilos
// que escriben fechas a la vez (la bitácora desde el dibujo de pacientes y el flujo principal) no
// deben cruzarse ahí.
std::mutex zonasMu;

struct Partes {
  int anio, mes, dia, hora, minuto, segundo;
};

Partes partes(std::chrono::sys_seconds local) {
  // Flooring gives the day's midnight even before 1970, so the remainder is never negative.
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
    std::lock_guard<std::mutex> candado(zonasMu);
    const date::time_zone* tz = date::locate_zone(zona);
    auto local = tz->to_local(seg);
    return std::chrono::sys_seconds{local.time_since_epoch()};
  } catch (...) {
    return seg;
  }
}

namespace {

// Fecha y hora locales de t: año, mes y día unidos por sepFecha; hora de 12 horas con AM/PM o
// de 24.
std::string textoFecha(Instante t, char sepFecha, bool doceHoras) {
  Partes p = partes(horaLocalEn(t, kZona));
  // Hours 0 and 12 leave remainder 0 and print as 12; 15 prints as 03 PM.
  int hora = doceHoras ? (p.hora % 12 == 0 ? 12 : p.hora % 12) : p.hora;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d %02d:%02d:%02d%s", p.anio, sepFecha, p.mes,
                sepFecha, p.dia, hora, p.minuto, p.segundo,
                doceHoras ? (p.hora < 12 ? " AM" : " PM") : "");
  return buf;
}

}  // namespace

std::string fechaEstatus(Instante t) {
  return textoFecha(t, '-', true);
}

std::string marcaBitacora(Instante t) {
  return textoFecha(t, '-', false);
}

std::string fechaDiagnostico(Instante t) {
  return textoFecha(t, '/', false);
}

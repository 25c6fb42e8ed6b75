// Textos de fecha y hora en la zona America/Mexico_City (UTC si falta).
#pragma once

#include <chrono>
#include <string>

using Instante = std::chrono::system_clock::time_point;

// Fecha del estatus: "2026-12-15 03:04:05 PM".
std::string fechaEstatus(Instante t);

// Marca de la bitácora: "2026-12-15 15:04:05".
std::string marcaBitacora(Instante t);

// Fecha de una línea de diagnóstico: "2026/12/15 15:04:05".
std::string fechaDiagnostico(Instante t);

// Hora local de t en la zona dada; UTC si la zona no se puede cargar.
std::chrono::sys_seconds horaLocalEn(Instante t, const std::string& zona);

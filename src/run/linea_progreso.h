// Texto de la línea de avance de una exportación en la terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "run/estatus.h"

// Lo que la línea muestra de un registro de estatus.
struct AvanceExportacion {
  std::string etapa;        // el mensaje, sin " (n/total)"
  double progreso = 0;      // porcentaje del bucle de pacientes
  std::int64_t hechos = 0;  // pacientes terminados
  std::int64_t total = 0;   // pacientes de la corrida
};

// El avance de un registro: "Exportando pacientes (3/10)" da la etapa "Exportando pacientes" y 3
// de 10; otro mensaje queda entero como etapa, con hechos 0 y el total del registro.
AvanceExportacion avanceDe(const Estatus& e);

// Una duración como "mm:ss", o "h:mm:ss" desde una hora.
std::string textoDuracion(std::chrono::seconds s);

// Tiempo que falta al ritmo de lo hecho: lo transcurrido desde que empezó el bucle de pacientes,
// entre los hechos, por los que faltan; nada sin pacientes hechos.
std::optional<std::chrono::seconds> estimarFaltante(std::chrono::nanoseconds desdeInicio,
                                                    std::int64_t hechos, std::int64_t total);

// "etapa · 42.5 % · pacientes 3/10 · 01:05 · faltan 02:10" ("faltan --:--" sin estimación, sin
// "pacientes" si el total es 0), en a lo más columnas caracteres: si no cabe, sin lo transcurrido,
// luego sin el porcentaje, luego sin la etapa; lo que aún no cabe se corta.
std::string lineaProgreso(const AvanceExportacion& a, std::chrono::seconds transcurrido,
                          std::optional<std::chrono::seconds> faltan,
                          std::size_t columnas = static_cast<std::size_t>(-1));

// La línea mientras se escribe el archivo: "etapa · 25.0 % · 12.5/50.0 MB · 01:05 · faltan 03:15",
// con el porcentaje de los bytes empacados (a lo más 100) y el mismo ajuste al ancho.
std::string lineaArchivo(const std::string& etapa, std::uint64_t empacados, std::uint64_t total,
                         std::chrono::seconds transcurrido,
                         std::optional<std::chrono::seconds> faltan,
                         std::size_t columnas = static_cast<std::size_t>(-1));

// texto cortado a lo más columnas caracteres UTF-8 (sin partir ninguno).
std::string recortarColumnas(const std::string& texto, std::size_t columnas);

// Línea de avance de una exportación en el error estándar, cuando es una terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "run/estatus.h"
#include "run/linea_progreso.h"

using RelojProgreso = std::chrono::steady_clock;

// Tiempo mínimo entre dos dibujos de la línea: a lo más diez por segundo.
inline constexpr std::chrono::milliseconds kIntervaloProgreso{100};

// Lo que los registros de estatus dicen de la corrida.
struct EntradaProgreso {
  RelojProgreso::time_point inicio;
  std::optional<RelojProgreso::time_point> inicioPacientes;  // primer registro con total
  AvanceExportacion avance{"Iniciando"};
  bool completada = false;
  bool fallida = false;
  std::string db;
  double pesoZipMB = 0;
  double duracionSegundos = 0;
  // Mientras se escribe el archivo: desde cuándo, los bytes a empacar y el contador que el
  // archivo avanza al leerlos (nullptr antes).
  RelojProgreso::time_point inicioArchivo;
  std::uint64_t totalArchivo = 0;
  const std::atomic<std::uint64_t>* empacados = nullptr;
};

// Lo que hay en la terminal.
struct PantallaProgreso {
  std::optional<RelojProgreso::time_point> ultimoDibujo;
  std::string ultimoTexto;  // la última línea dibujada
  bool hayLinea = false;    // una línea de avance ocupa la línea actual
  bool apagada = false;     // no se dibuja más
};

// Toma lo que muestra un registro de estatus recién guardado; un mensaje sin "(n/total)" conserva
// los pacientes ya hechos.
void registrarEstatus(EntradaProgreso& entrada, const Estatus& e, RelojProgreso::time_point ahora);

// Los bytes que redibujan la línea ("\r", la línea cortada a columnas - 1, "\x1b[K"; lo que falta
// solo mientras faltan pacientes; mientras se escribe el archivo, la línea de sus bytes con lo que
// falta a su ritmo), o nada si está apagada, la corrida falló o se completó, el texto no cambió o
// el último dibujo fue hace menos de kIntervaloProgreso.
std::optional<std::string> redibujar(PantallaProgreso& p, const EntradaProgreso& entrada,
                                     RelojProgreso::time_point ahora, std::size_t columnas);

// Desde ahora la línea muestra el avance del archivo, de total bytes: devuelve el contador que
// el archivo debe avanzar con cada byte leído (en cero; vive lo que el proceso).
std::atomic<std::uint64_t>* iniciarAvanceArchivo(std::uint64_t total);

// Los bytes que borran la línea ("\r\x1b[K"), o "" si no hay ninguna.
std::string borrarLinea(PantallaProgreso& p);

// La línea final de una corrida completada, con la ruta del archivo bajo carpetaTrabajo, su
// tamaño y la duración; "" si no se completó.
std::string lineaFinal(const EntradaProgreso& entrada, const std::string& carpetaTrabajo);

// Si una terminal de ese TERM (nullptr si no hay) sabe volver al inicio de la línea y borrarla:
// no sin TERM, con TERM vacío ni con "dumb".
bool terminalRedibuja(const char* term);

// Si el error estándar es una terminal y la bitácora no escribe en él, muestra allí el avance de
// la exportación desde ahora: sigue los guardados del estatus, borra la línea antes de cada
// diagnóstico y la dibuja desde un hilo propio, que no termina nada. Si TERM dice que la terminal
// no redibuja, no hay línea de avance, solo la línea final. Si no es una terminal, o si el
// sistema no crea ese hilo, no hace nada.
void iniciarProgresoTerminal();

// Detiene el hilo, borra la línea y, si la exportación se completó, escribe la línea final.
void terminarProgresoTerminal();

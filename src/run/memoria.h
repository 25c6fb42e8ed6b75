// Vigilante de memoria: muestras del conjunto residente, pico y límite de la exportación.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "util/resultado.h"

// Periodo entre dos muestras del vigilante.
inline constexpr std::chrono::milliseconds kPeriodoVigilancia{500};

// Bytes residentes según el texto de /proc/self/statm (segundo campo, en páginas); nada si el
// texto no trae ese campo.
std::optional<std::uint64_t> residenteDeStatm(std::string_view statm, std::uint64_t bytesPagina);

// Memoria residente del proceso en bytes (0 si no se puede leer); sube picoRAMBytes si es mayor.
std::uint64_t muestrearRAM();

// Devuelve al sistema la memoria libre del montón (también la de las arenas de otros hilos), para
// que lo que una fase soltó no siga residente en la siguiente.
void devolverMemoriaLibre();

// Mensaje de cancelación si muestra pasa de limiteMB megabytes (estrictamente); nada si no la
// pasa o si limiteMB <= 0.
std::optional<std::string> excesoDeMemoria(std::uint64_t muestra, std::int64_t limiteMB);

// Siguiente marca del temporizador tras atender la de programado terminando en ahora: la que
// sigue en la rejilla o, si ya vencieron varias, solo la última vencida (se atiende ya).
std::chrono::steady_clock::time_point siguienteMarca(
    std::chrono::steady_clock::time_point programado, std::chrono::steady_clock::time_point ahora);

// Cuerpo del vigilante: una muestra cada 500 ms hasta que se pida alto; si pasa del límite y el
// estatus no está completado, termina el proceso por el camino fatal.
void vigilarMemoria(std::stop_token alto, std::int64_t limiteMB);

// Nombre del hilo del vigilante (en /proc/<pid>/task/<tid>/comm).
inline constexpr const char* kNombreHiloVigilante = "vigilante";

// Arranca vigilarMemoria en un hilo propio llamado kNombreHiloVigilante; error si no se pudo crear.
// Al destruir el hilo devuelto se pide alto y se espera su fin (el camino fatal termina el proceso
// sin esperarlo).
Resultado<std::jthread> iniciarVigilanteMemoria(std::int64_t limiteMB);

// Registro de estatus de la exportación y su archivo exportaciones/estatus.json.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/archivos_propios.h"
#include "util/resultado.h"

// Estado de una exportación en el registro. Ninguno es el de un registro sin estado.
enum class EstadoExportacion { Ninguno, EnProceso, Completado, Error, SinDatos };

// Texto del estado en el archivo: "EN_PROCESO", "COMPLETADO", "ERROR", "SIN_DATOS" ("" para
// Ninguno).
const char* textoEstado(EstadoExportacion e);

// El estado de ese texto exacto; nada si no es uno.
std::optional<EstadoExportacion> estadoDeTexto(std::string_view texto);

struct Estatus {
  std::string DB;
  std::optional<std::vector<std::string>> Modulos;
  std::optional<std::vector<std::int64_t>> Medicos;
  std::int64_t PacientesTotal = 0;
  std::string FechaInicio;
  std::string FechaFin;
  double DuracionSegundos = 0;
  double DuracionSegundosPdfs = 0;
  double DuracionSegundosCompresion = 0;
  double PicoRAMMB = 0;
  double PesoPdfsMB = 0;
  double PesoArchivosMB = 0;
  double PesoZipMB = 0;
  double Progreso = 0;
  EstadoExportacion Estatus = EstadoExportacion::Ninguno;
  std::string Mensaje;
};

// El registro del proceso y su candado.
extern Estatus estatus;
extern std::mutex estatusMu;

// Pico de memoria en bytes, actualizado atómicamente por el vigilante de memoria.
extern std::atomic<std::uint64_t> picoRAMBytes;

// El estatus como JSON con un tabulador por nivel, sin salto final.
Resultado<std::string> serializarEstatus(const Estatus& e);

// estatusMu tomado por quien lo tiene.
using CandadoEstatus = std::unique_lock<std::mutex>;

// Toma estatusMu, pone primero como registro del proceso y lo guarda; marca que este proceso
// exporta. Es el primer registro de una exportación.
void guardarEstatus(const Estatus& primero);

// Guarda estatus con estatusMu tomado en candado; si falla, avisa y termina con 1.
void guardarEstatusLocked(const CandadoEstatus& candado);

// Llama a fn (si no es nula) con el registro tras cada guardado, con estatusMu tomado: fn no debe
// tardar ni tomar estatusMu.
void observarEstatus(void (*fn)(const Estatus&));

// Aplica fn a estatus y lo guarda, con estatusMu tomado.
void actualizarEstatus(const std::function<void()>& fn);

// Como actualizarEstatus, pero si no se puede guardar devuelve el error (de tipo
// TipoError::estatusSinGuardar) en lugar de terminar: para un hilo de trabajo, que no termina la
// corrida; su dueño lo pasa a logFatal.
Estado intentarActualizarEstatus(const std::function<void()>& fn);

// Como actualizarEstatus, y en la misma toma de estatusMu marca el registro como completado:
// ya no lo cambia logFatalSalvoCompletado.
void completarEstatus(const std::function<void()>& fn);

// Registra el error, deja el estatus "ERROR" con su mensaje (y, al exportar, lo avisa en el error
// estándar) y termina con 1 sin soltar el candado. Solo la llaman el flujo principal, el vigilante
// de memoria y el hilo de las señales: un hilo de trabajo deja su error a su dueño.
[[noreturn]] void logFatal(const std::string& mensaje);

// logFatal con el mensaje de e; uno de tipo TipoError::estatusSinGuardar termina como
// guardarEstatusLocked: su aviso en el error estándar y 1, sin línea de bitácora ni estatus.
[[noreturn]] void logFatal(const Error& e);

// Como logFatal, pero vuelve sin hacer nada si el registro ya está completado.
void logFatalSalvoCompletado(const std::string& mensaje);

// Lee el último estatus, o el registro "SIN_DATOS" o "ERROR" si no se puede. Solo lee un archivo
// regular: un enlace, un FIFO o una carpeta dan "SIN_DATOS", sin esperar a nadie.
Estatus consultarEstatus();

// Escribe e en el archivo de estatus, sin tocar el registro del proceso.
Estado escribirEstatus(const Estatus& e);

// Interpreta el texto de un archivo de estatus; un estado que no es uno de los de arriba es un
// error.
Resultado<Estatus> parsearEstatus(const std::string& texto);

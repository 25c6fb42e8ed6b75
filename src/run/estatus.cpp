#include "run/estatus.h"

#include <fcntl.h>

#include <cstdlib>

#include "run/bitacora.h"
#include "run/reserva_disco.h"
#include "util/apertura_propia.h"
#include "util/archivo_temporal.h"
#include "util/archivos.h"
#include "util/descriptor_archivo.h"
#include "util/diagnostico.h"
#include "util/formato.h"
#include "util/json_escritor.h"
#include "util/json_lector.h"
#include "util/numeros.h"
#include "util/ruta_completa.h"

Estatus estatus;
std::mutex estatusMu;
std::atomic<std::uint64_t> picoRAMBytes{0};

namespace {

// Verdadero desde que este proceso escribió el primer estatus de una exportación.
std::atomic<bool> exportando{false};

// Quien sigue los guardados (la línea de avance en la terminal), o nulo.
std::atomic<void (*)(const Estatus&)> observador{nullptr};

// Verdadero desde que se escribió el registro final "COMPLETADO"; se lee y escribe con estatusMu.
bool completado = false;

// Los estados con su texto en el archivo.
struct TextoEstado {
  EstadoExportacion estado;
  const char* texto;
};
constexpr TextoEstado kTextosEstado[] = {{EstadoExportacion::Ninguno, ""},
                                         {EstadoExportacion::EnProceso, "EN_PROCESO"},
                                         {EstadoExportacion::Completado, "COMPLETADO"},
                                         {EstadoExportacion::Error, "ERROR"},
                                         {EstadoExportacion::SinDatos, "SIN_DATOS"}};

// El estado desde su texto en v; null lo deja igual.
Estado decodificarEstado(const nlohmann::json& v, Estatus& e) {
  std::string texto = textoEstado(e.Estatus);
  Estado r = decodificarValor(v, "estatus", texto);
  if (!r) return r;
  std::optional<EstadoExportacion> estado = estadoDeTexto(texto);
  if (!estado) return Error{"estatus desconocido: " + citar(texto)};
  e.Estatus = *estado;
  return exito();
}

// Los campos del registro en el orden del archivo, con sus claves JSON.
const std::vector<CampoJson<Estatus>>& camposEstatus() {
  static const std::vector<CampoJson<Estatus>> campos = {
      {"db", &Estatus::DB},
      {"modulos", &Estatus::Modulos},
      {"medicos", &Estatus::Medicos},
      {"pacientes_total", &Estatus::PacientesTotal},
      {"fecha_inicio", &Estatus::FechaInicio},
      {"fecha_fin", &Estatus::FechaFin},
      {"duracion_segundos", &Estatus::DuracionSegundos},
      {"duracion_segundos_pdfs", &Estatus::DuracionSegundosPdfs},
      {"duracion_segundos_compresion", &Estatus::DuracionSegundosCompresion},
      {"pico_ram_mb", &Estatus::PicoRAMMB},
      {"peso_pdfs_mb", &Estatus::PesoPdfsMB},
      {"peso_archivos_mb", &Estatus::PesoArchivosMB},
      {"peso_zip_mb", &Estatus::PesoZipMB},
      {"progreso", &Estatus::Progreso},
      {"estatus", &decodificarEstado},
      {"mensaje", &Estatus::Mensaje},
  };
  return campos;
}

template <class T>
JsonValor valorJson(const T& v) {
  return v;
}

template <class T>
JsonValor valorJson(const std::optional<std::vector<T>>& l) {
  if (!l) return nullptr;
  return JsonLista(l->begin(), l->end());
}

// Escribe el texto en un temporal de exportaciones (kPrefijoTemporalEstatus, el pid y un número)
// y lo mueve sobre estatus.json; la salida por error también escribe así.
Estado escribirArchivoEstatus(const std::string& texto) {
  return reemplazarArchivo(kRutaEstatus, texto, 0644);
}

// La salida por error, con estatusMu tomado en candado: borra los temporales (desde ahora no se
// crea ninguno), escribe la última línea de la bitácora, deja "ERROR" con su mensaje y después lo
// avisa en el error estándar (si la bitácora no va ya ahí), y termina con 1. El candado no se
// suelta: nadie escribe el estatus después del error, y quien lo pida espera el fin del proceso.
[[noreturn]] void fallarConCandado(const CandadoEstatus& candado, const std::string& mensaje) {
  borrarTemporalesAbiertos();  // ningún reporte a medias ni archivo sin terminar queda
  liberarReserva();  // lugar para la línea de error y el estatus aunque el disco esté lleno
  const bool avisarAparte = !bitacoraEnErrorEstandar();
  logErrorFinal(mensaje);
  if (exportando) {
    estatus.Estatus = EstadoExportacion::Error;
    estatus.Mensaje = mensaje;
    guardarEstatusLocked(candado);
    if (avisarAparte) diagnostico(mensaje);
  }
  std::_Exit(1);
}

// Guarda estatus con estatusMu tomado; si no puede, devuelve el aviso para el error estándar como
// error de tipo TipoError::estatusSinGuardar.
Estado intentarGuardarEstatusLocked(const CandadoEstatus&) {
  estatus.PicoRAMMB = bytesAMB(picoRAMBytes.load());
  Resultado<std::string> texto = serializarEstatus(estatus);
  if (!texto)
    return Error{"Error al serializar estatus:" + texto.mensaje(), TipoError::estatusSinGuardar};
  Estado r = escribirArchivoEstatus(texto.valor());
  // Con el disco lleno, la reserva deja lugar para este registro.
  if (!r && liberarReserva()) r = escribirArchivoEstatus(texto.valor());
  if (!r) return Error{"Error al guardar estatus:" + r.mensaje(), TipoError::estatusSinGuardar};
  if (auto fn = observador.load()) fn(estatus);
  return exito();
}

Estatus registroSinDatos() {
  Estatus e;
  e.Estatus = EstadoExportacion::SinDatos;
  e.Mensaje = "No hay exportaciones previas";
  return e;
}

}  // namespace

const char* textoEstado(EstadoExportacion e) {
  for (const TextoEstado& t : kTextosEstado)
    if (t.estado == e) return t.texto;
  return "";
}

std::optional<EstadoExportacion> estadoDeTexto(std::string_view texto) {
  for (const TextoEstado& t : kTextosEstado)
    if (t.texto == texto) return t.estado;
  return std::nullopt;
}

Resultado<std::string> serializarEstatus(const Estatus& e) {
  JsonObjeto o;
  for (const auto& campo : camposEstatus()) {
    std::visit(
        [&](auto miembro) {
          if constexpr (!std::is_pointer_v<decltype(miembro)>) {
            o.emplace_back(campo.clave, valorJson(e.*miembro));
          } else if (miembro == &decodificarEstado) {
            o.emplace_back(campo.clave, textoEstado(e.Estatus));
          }
        },
        campo.destino);
  }
  return escribirJson(o, true);
}

void guardarEstatusLocked(const CandadoEstatus& candado) {
  if (Estado e = intentarGuardarEstatusLocked(candado); !e) {
    diagnostico(e.mensaje());
    std::_Exit(1);
  }
}

void observarEstatus(void (*fn)(const Estatus&)) {
  observador = fn;
}

void guardarEstatus(const Estatus& primero) {
  CandadoEstatus candado(estatusMu);
  estatus = primero;
  exportando = true;
  completado = false;
  guardarEstatusLocked(candado);
}

void actualizarEstatus(const std::function<void()>& fn) {
  CandadoEstatus candado(estatusMu);
  fn();
  guardarEstatusLocked(candado);
}

Estado intentarActualizarEstatus(const std::function<void()>& fn) {
  CandadoEstatus candado(estatusMu);
  fn();
  return intentarGuardarEstatusLocked(candado);
}

void completarEstatus(const std::function<void()>& fn) {
  CandadoEstatus candado(estatusMu);
  fn();
  completado = true;
  guardarEstatusLocked(candado);
}

void logFatal(const std::string& mensaje) {
  CandadoEstatus candado(estatusMu);
  fallarConCandado(candado, mensaje);
}

void logFatal(const Error& e) {
  if (e.tipo != TipoError::estatusSinGuardar) logFatal(e.mensaje);
  // Como guardarEstatusLocked en el hilo que no pudo guardar: con estatusMu tomado hasta el fin.
  CandadoEstatus candado(estatusMu);
  diagnostico(e.mensaje);
  std::_Exit(1);
}

void logFatalSalvoCompletado(const std::string& mensaje) {
  CandadoEstatus candado(estatusMu);
  if (completado) return;
  fallarConCandado(candado, mensaje);
}

Estado escribirEstatus(const Estatus& e) {
  Resultado<std::string> texto = serializarEstatus(e);
  if (!texto) return texto.error();
  return escribirArchivoEstatus(texto.valor());
}

Resultado<Estatus> parsearEstatus(const std::string& texto) {
  Resultado<ObjetoJson> obj = leerObjetoJson(texto, "Estatus");
  if (!obj) return obj.error();
  Estatus e;
  for (const auto& [clave, v] : obj.valor().miembros) {
    Estado r = decodificarCampo(camposEstatus(), clave, v, e);
    if (!r) return r.error();
  }
  return e;
}

Estatus consultarEstatus() {
  // Un enlace, un FIFO o una carpeta no se leen (como un archivo que falta).
  AperturaPropia archivo = abrirArchivoPropio(kRutaEstatus, O_RDONLY);
  std::string texto;
  if (!archivo.fd.abierto() || !leerCompleto(archivo.fd.get(), texto, kRutaEstatus))
    return registroSinDatos();
  Resultado<Estatus> r = parsearEstatus(texto);
  if (!r) {
    Estatus e;
    e.Estatus = EstadoExportacion::Error;
    e.Mensaje = conRutaCompleta("Error leyendo estatus: " + r.mensaje(), kRutaEstatus);
    return e;
  }
  return std::move(r).valor();
}

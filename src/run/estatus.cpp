#include "run/estatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "run/bitacora.h"
#include "util/archivos.h"
#include "util/json_escritor.h"
#include "util/json_lector.h"
#include "util/numeros.h"
#include "util/tiempo.h"

Estatus estatus;
std::mutex estatusMu;
std::atomic<std::uint64_t> picoRAMBytes{0};

namespace {

// Verdadero desde que este proceso escribió el primer estatus de una exportación.
std::atomic<bool> exportando{false};

JsonValor listaJson(const std::optional<std::vector<std::string>>& l) {
  if (!l) return nullptr;
  JsonLista r;
  for (const auto& s : *l) r.emplace_back(s);
  return r;
}

JsonValor listaJson(const std::optional<std::vector<std::int64_t>>& l) {
  if (!l) return nullptr;
  JsonLista r;
  for (auto i : *l) r.emplace_back(i);
  return r;
}

// Escribe el texto en un temporal de exportaciones y lo mueve sobre estatus.json.
Estado escribirArchivoEstatus(const std::string& texto) {
  std::string tmp = std::string(kDirExportaciones) + "/.estatus.json." + std::to_string(getpid());
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Error{errorSistema("open", kRutaEstatus, errno)};
  Estado escrito = escribirTodoEnFd(fd, texto, kRutaEstatus);
  if (!escrito) {
    close(fd);
    unlink(tmp.c_str());
    return escrito;
  }
  if (close(fd) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    return Error{errorSistema("close", kRutaEstatus, e)};
  }
  if (rename(tmp.c_str(), kRutaEstatus) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    return Error{errorSistema("rename", kRutaEstatus, e)};
  }
  return exito();
}

Estatus registroSinDatos() {
  Estatus e;
  e.Estatus = "SIN_DATOS";
  e.Mensaje = "No hay exportaciones previas";
  return e;
}

}  // namespace

Resultado<std::string> serializarEstatus(const Estatus& e) {
  JsonObjeto o{
      {"db", e.DB},
      {"modulos", listaJson(e.Modulos)},
      {"medicos", listaJson(e.Medicos)},
      {"pacientes_total", e.PacientesTotal},
      {"fecha_inicio", e.FechaInicio},
      {"fecha_fin", e.FechaFin},
      {"duracion_segundos", e.DuracionSegundos},
      {"duracion_segundos_pdfs", e.DuracionSegundosPdfs},
      {"duracion_segundos_compresion", e.DuracionSegundosCompresion},
      {"pico_ram_mb", e.PicoRAMMB},
      {"peso_pdfs_mb", e.PesoPdfsMB},
      {"peso_archivos_mb", e.PesoArchivosMB},
      {"peso_zip_mb", e.PesoZipMB},
      {"progreso", e.Progreso},
      {"estatus", e.Estatus},
      {"mensaje", e.Mensaje},
  };
  return escribirJson(o, true);
}

void guardarEstatusLocked() {
  estatus.PicoRAMMB = bytesAMB(picoRAMBytes.load());
  Resultado<std::string> texto = serializarEstatus(estatus);
  if (!texto) {
    diagnostico("Error al serializar estatus:" + texto.mensaje());
    std::_Exit(1);
  }
  Estado r = escribirArchivoEstatus(texto.valor());
  if (!r) {
    diagnostico("Error al guardar estatus:" + r.mensaje());
    std::_Exit(1);
  }
}

void guardarEstatus() {
  std::lock_guard<std::mutex> g(estatusMu);
  exportando = true;
  guardarEstatusLocked();
}

void actualizarEstatus(const std::function<void()>& fn) {
  std::lock_guard<std::mutex> g(estatusMu);
  fn();
  guardarEstatusLocked();
}

void logFatal(const std::string& mensaje) {
  logError(mensaje);
  if (exportando) {
    estatusMu.lock();  // no se suelta: nadie escribe el estatus después del error
    estatus.Estatus = "ERROR";
    estatus.Mensaje = mensaje;
    guardarEstatusLocked();
  }
  std::_Exit(1);
}

Resultado<Estatus> parsearEstatus(const std::string& texto) {
  Resultado<ObjetoJson> obj = leerObjetoJson(texto, "Estatus");
  if (!obj) return obj.error();
  static const std::vector<std::string> campos = {"db",
                                                  "modulos",
                                                  "medicos",
                                                  "pacientes_total",
                                                  "fecha_inicio",
                                                  "fecha_fin",
                                                  "duracion_segundos",
                                                  "duracion_segundos_pdfs",
                                                  "duracion_segundos_compresion",
                                                  "pico_ram_mb",
                                                  "peso_pdfs_mb",
                                                  "peso_archivos_mb",
                                                  "peso_zip_mb",
                                                  "progreso",
                                                  "estatus",
                                                  "mensaje"};
  Estatus e;
  for (const auto& [clave, v] : obj.valor().miembros) {
    Estado r = exito();
    switch (campoDeClave(clave, campos)) {
      case 0:
        r = decodificarTexto(v, "db", e.DB);
        break;
      case 1:
        r = decodificarListaTextos(v, "modulos", e.Modulos);
        break;
      case 2:
        r = decodificarListaEnteros(v, "medicos", e.Medicos);
        break;
      case 3:
        r = decodificarEntero(v, "pacientes_total", e.PacientesTotal);
        break;
      case 4:
        r = decodificarTexto(v, "fecha_inicio", e.FechaInicio);
        break;
      case 5:
        r = decodificarTexto(v, "fecha_fin", e.FechaFin);
        break;
      case 6:
        r = decodificarDoble(v, "duracion_segundos", e.DuracionSegundos);
        break;
      case 7:
        r = decodificarDoble(v, "duracion_segundos_pdfs", e.DuracionSegundosPdfs);
        break;
      case 8:
        r = decodificarDoble(v, "duracion_segundos_compresion", e.DuracionSegundosCompresion);
        break;
      case 9:
        r = decodificarDoble(v, "pico_ram_mb", e.PicoRAMMB);
        break;
      case 10:
        r = decodificarDoble(v, "peso_pdfs_mb", e.PesoPdfsMB);
        break;
      case 11:
        r = decodificarDoble(v, "peso_archivos_mb", e.PesoArchivosMB);
        break;
      case 12:
        r = decodificarDoble(v, "peso_zip_mb", e.PesoZipMB);
        break;
      case 13:
        r = decodificarDoble(v, "progreso", e.Progreso);
        break;
      case 14:
        r = decodificarTexto(v, "estatus", e.Estatus);
        break;
      case 15:
        r = decodificarTexto(v, "mensaje", e.Mensaje);
        break;
      default:
        break;  // clave desconocida
    }
    if (!r) return r.error();
  }
  return e;
}

Estatus consultarEstatus() {
  Resultado<std::string> texto = leerArchivoCompleto(kRutaEstatus);
  if (!texto) return registroSinDatos();
  Resultado<Estatus> r = parsearEstatus(texto.valor());
  if (!r) {
    Estatus e;
    e.Estatus = "ERROR";
    e.Mensaje = "Error leyendo estatus: " + r.mensaje();
    return e;
  }
  return std::move(r).valor();
}

#include "util/archivo_temporal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "util/descriptor_archivo.h"
#include "util/llamadas_archivo.h"
#include "util/recorrido_carpeta.h"

namespace {

// ".<nombre>.<pid>.<n>" junto a ruta; n distingue los temporales de un mismo proceso. El nombre
// se recorta para no pasar de NAME_MAX.
std::string rutaTemporal(const std::string& ruta) {
  static std::atomic<unsigned> contador{0};
  std::size_t barra = ruta.rfind('/');
  std::size_t ini = barra == std::string::npos ? 0 : barra + 1;
  // Por partes: "." + std::string hace que g++ 12 avise por un memcpy imposible (-Wrestrict).
  std::string sufijo(1, '.');
  sufijo += std::to_string(getpid());
  sufijo += '.';
  sufijo += std::to_string(contador++);
  std::string tmp = ruta.substr(0, ini);
  tmp += '.';
  tmp.append(ruta, ini, NAME_MAX - 1 - sufijo.size());
  tmp += sufijo;
  return tmp;
}

// Los temporales con nombre que existen ahora, las salidas que se borran si el proceso falla, y
// si ya empezó la salida por error (desde entonces no se crea ni se confirma ninguno).
std::mutex abiertosMu;
std::vector<std::string> abiertos;
std::vector<std::string> anotadas;
bool terminando = false;

// Crea ruta (abierta con flags y modo) y la anota como abierta, bajo el candado: la salida por
// error o la borra o no la deja crear, aunque termine el proceso justo después. Si el proceso ya
// está terminando, no la crea y falla con ECANCELED.
int crearRegistrado(const std::string& ruta, int flags, mode_t modo) {
  std::lock_guard<std::mutex> c(abiertosMu);
  if (terminando) {
    errno = ECANCELED;
    return -1;
  }
  int fd = llamadasArchivo().abrir(ruta.c_str(), flags, modo);
  if (fd >= 0) abiertos.push_back(ruta);
  return fd;
}

// Cierra fd por la tabla de llamadas; 0 o el errno de close(2).
int cerrarPorLlamadas(DescriptorArchivo& fd) {
  if (!fd.abierto()) return 0;
  return llamadasArchivo().cerrar(fd.soltar()) == 0 ? 0 : errno;
}

void olvidar(const std::string& ruta) {
  std::lock_guard<std::mutex> c(abiertosMu);
  std::erase(abiertos, ruta);
}

bool soloDigitos(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string carpetaDe(const std::string& ruta) {
  std::size_t barra = ruta.rfind('/');
  return barra == std::string::npos ? std::string() : ruta.substr(0, barra + 1);
}

}  // namespace

void borrarTemporalesAbiertos() {
  std::lock_guard<std::mutex> c(abiertosMu);
  terminando = true;
  for (const std::string& ruta : abiertos) unlink(ruta.c_str());
  for (const std::string& ruta : anotadas) unlink(ruta.c_str());
  abiertos.clear();
  anotadas.clear();
}

void borrarSiFalla(const std::string& ruta) {
  std::lock_guard<std::mutex> c(abiertosMu);
  anotadas.push_back(ruta);
}

void olvidarBorrarSiFalla(const std::string& ruta) {
  std::lock_guard<std::mutex> c(abiertosMu);
  std::erase(anotadas, ruta);
}

bool esTemporalDe(const std::string& nombre, const std::string& nombreDestino) {
  std::string_view n(nombre);
  if (n.size() < nombreDestino.size() + 2 || n[0] != '.' ||
      n.substr(1, nombreDestino.size()) != nombreDestino || n[nombreDestino.size() + 1] != '.')
    return false;
  n.remove_prefix(nombreDestino.size() + 2);
  std::size_t punto = n.find('.');
  return punto != std::string_view::npos && soloDigitos(n.substr(0, punto)) &&
         soloDigitos(n.substr(punto + 1));
}

void borrarTemporalesDe(const std::string& destino) {
  std::size_t barra = destino.rfind('/');
  const std::string carpeta = barra == std::string::npos ? "." : destino.substr(0, barra);
  const std::string nombre = barra == std::string::npos ? destino : destino.substr(barra + 1);
  std::vector<std::string> nombres;
  if (!listarOrdenado(carpeta, nombres).empty()) return;
  for (const std::string& n : nombres) {
    if (!esTemporalDe(n, nombre)) continue;
    const std::string ruta = carpeta + "/" + n;
    struct stat st;
    // Solo archivos regulares: una carpeta con ese nombre es la exportación de otra base.
    if (lstat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(ruta.c_str());
  }
}

Resultado<ArchivoTemporal> ArchivoTemporal::crear(const std::string& destino, unsigned modo,
                                                  RegistroTemporal registro) {
  if (destino.empty()) {
    ArchivoTemporal t;
    t.registro_ = registro;
    t.fd_ = DescriptorArchivo(memfd_create("documento", MFD_CLOEXEC));
    if (!t.fd_.abierto())  // en memoria: no hay ruta que nombrar
      return Error{std::string("memfd_create documento: ") + std::strerror(errno)};
    return t;
  }
  return abrirTemporal(rutaTemporal(destino), destino, modo, registro);
}

Resultado<ArchivoTemporal> ArchivoTemporal::crearEn(const std::string& carpeta,
                                                    const std::string& destino, unsigned modo) {
  if (carpeta.empty() || destino.empty()) return crear(destino, modo);
  std::size_t barra = destino.rfind('/');
  const std::string nombre = barra == std::string::npos ? destino : destino.substr(barra + 1);
  return abrirTemporal(rutaTemporal(carpeta + "/" + nombre), destino, modo,
                       RegistroTemporal::enSalidaPorError);
}

Resultado<ArchivoTemporal> ArchivoTemporal::abrirTemporal(std::string ruta,
                                                          const std::string& destino, unsigned modo,
                                                          RegistroTemporal registro) {
  ArchivoTemporal t;
  t.destino_ = destino;
  t.registro_ = registro;
  unlink(ruta.c_str());  // uno que dejó un proceso anterior con el mismo pid
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
  t.fd_ = DescriptorArchivo(
      registro == RegistroTemporal::enSalidaPorError
          ? crearRegistrado(ruta, flags, static_cast<mode_t>(modo))
          : llamadasArchivo().abrir(ruta.c_str(), flags, static_cast<mode_t>(modo)));
  if (!t.fd_.abierto()) return Error{errorSistema("open", destino, errno)};
  t.ruta_ = std::move(ruta);
  return t;
}

ArchivoTemporal::ArchivoTemporal(ArchivoTemporal&& o) noexcept
    : fd_(std::move(o.fd_)),
      ruta_(std::move(o.ruta_)),
      destino_(std::move(o.destino_)),
      registro_(o.registro_) {
  o.ruta_.clear();
}

ArchivoTemporal& ArchivoTemporal::operator=(ArchivoTemporal&& o) noexcept {
  if (this != &o) {
    borrar();
    fd_ = std::move(o.fd_);
    ruta_ = std::move(o.ruta_);
    destino_ = std::move(o.destino_);
    registro_ = o.registro_;
    o.ruta_.clear();
  }
  return *this;
}

ArchivoTemporal::~ArchivoTemporal() {
  borrar();
}

void ArchivoTemporal::borrar() {
  if (!ruta_.empty()) {
    unlink(ruta_.c_str());
    if (registro_ == RegistroTemporal::enSalidaPorError) olvidar(ruta_);
  }
  ruta_.clear();
  fd_.cerrar();
}

Estado ArchivoTemporal::copiarYConfirmar(const std::string& ruta, unsigned modo) {
  Resultado<ArchivoTemporal> copia = crear(ruta, modo, registro_);
  if (!copia) {
    borrar();
    return copia.error();
  }
  char buf[65536];
  for (std::int64_t pos = 0;;) {
    ssize_t n = leerHastaLlenar(fd_.get(), buf, sizeof buf, pos);
    if (n < 0) {
      int e = errno;
      borrar();
      return Error{errorSistema("read", ruta, e)};
    }
    if (n == 0) break;
    pos += n;
    if (Estado e = escribirTodoEnFd(copia.valor().fd(), {buf, static_cast<std::size_t>(n)}, ruta);
        !e) {
      borrar();
      return e;
    }
  }
  borrar();
  return copia.valor().confirmar(ruta, modo);
}

Estado ArchivoTemporal::confirmar(const std::string& ruta, unsigned modo) {
  struct stat st;
  if (stat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    borrar();
    return Error{errorSistema("open", ruta, EISDIR)};
  }
  // Anónimo o en otro sistema de archivos: una copia junto a ruta.
  if (ruta_.empty()) return copiarYConfirmar(ruta, modo);
  if (const std::string carpeta = carpetaDe(ruta); carpetaDe(ruta_) != carpeta) {
    struct stat propio, otra;
    if (fstat(fd_.get(), &propio) != 0 ||
        stat(carpeta.empty() ? "." : carpeta.c_str(), &otra) != 0 || propio.st_dev != otra.st_dev)
      return copiarYConfirmar(ruta, modo);
  }
  if (int e = cerrarPorLlamadas(fd_); e != 0) {
    borrar();
    return Error{errorSistema("close", ruta, e)};
  }
  const bool registrado = registro_ == RegistroTemporal::enSalidaPorError;
  int e = 0;
  {
    // El renombre y la salida por error no se cruzan: tras ella no se confirma ninguno registrado.
    std::lock_guard<std::mutex> c(abiertosMu);
    if (registrado && terminando) {
      ruta_.clear();  // ya se borró
      return Error{errorSistema("rename", ruta, ECANCELED)};
    }
    if (llamadasArchivo().renombrar(ruta_.c_str(), ruta.c_str()) == 0) {
      if (registrado) std::erase(abiertos, ruta_);
      ruta_.clear();
      return exito();
    }
    e = errno;
  }
  if (e == EXDEV) {
    // Mismo dispositivo pero otro montaje: se copia desde el temporal, que sigue ahí.
    fd_ = DescriptorArchivo(open(ruta_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd_.abierto()) return copiarYConfirmar(ruta, modo);
    e = errno;
  }
  borrar();
  return Error{errorSistema("rename", ruta, e)};
}

Resultado<std::string> ArchivoTemporal::leerTodo() const {
  std::string datos;
  if (Estado e = leerCompleto(fd_.get(), datos, destino_, 0); !e) return e.error();
  return datos;
}

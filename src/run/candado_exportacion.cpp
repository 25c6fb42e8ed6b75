#include "run/candado_exportacion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "run/archivos_propios.h"
#include "util/apertura_propia.h"
#include "util/archivos.h"
#include "util/descriptor_archivo.h"
#include "util/ruta_completa.h"

namespace {

// Los candados se sueltan cuando el proceso termina y el sistema cierra los descriptores.
DescriptorArchivo candadoTomado;
DescriptorArchivo baseAnunciada;
std::optional<std::string> sinCandados;

const char* const kOcupada = "ya hay una exportación en curso en esta carpeta de trabajo";

// Candado de escritura sobre todo el archivo (l_pid en 0, como piden los candados OFD).
struct flock todoElArchivo() {
  struct flock f {};
  f.l_type = F_WRLCK;
  f.l_whence = SEEK_SET;
  return f;
}

// Toma el candado de fd sin esperar; devuelve 0 o el errno.
int tomarSinEsperar(int fd) {
  struct flock f = todoElArchivo();
  return fcntl(fd, F_OFD_SETLK, &f) == 0 ? 0 : errno;
}

// Verdadero si algún proceso tiene un candado sobre el archivo de fd; nada si no se puede saber.
// F_OFD_GETLK pregunta sin tomarlo.
std::optional<bool> conCandado(int fd) {
  struct flock f = todoElArchivo();
  if (fcntl(fd, F_OFD_GETLK, &f) != 0) return std::nullopt;
  return f.l_type != F_UNLCK;
}

// Errores de fcntl de un sistema de archivos sin candados (EINVAL: sin candados OFD).
bool esSinCandados(int err) {
  return err == ENOLCK || err == EINVAL;
}

// Verdadero si ruta nombra todavía el archivo abierto en fd (mismo dispositivo y nodo).
bool sigueEnSuRuta(int fd, const char* ruta) {
  struct stat abierto, enRuta;
  return fstat(fd, &abierto) == 0 && lstat(ruta, &enRuta) == 0 && abierto.st_dev == enRuta.st_dev &&
         abierto.st_ino == enRuta.st_ino;
}

// Verdadero si la base anunciada tiene candado: la exportación que la anunció sigue viva.
bool baseConCandado() {
  AperturaPropia base = abrirArchivoPropio(kRutaBaseExportada, O_RDONLY);
  return base.fd.abierto() && conCandado(base.fd.get()).value_or(false);
}

enum class Toma { Tomado, Ocupado, SinCandados, SinCrear };

struct Intento {
  Toma toma;
  DescriptorArchivo fd;  // abierto con Tomado
  int err = 0;           // el de fcntl con SinCandados
};

// Un intento que no tomó el candado.
Intento sinTomar(Toma toma, int err = 0) {
  Intento i{toma, DescriptorArchivo(), err};
  return i;
}

// Vueltas de intentarTomar cuando el archivo cambia entre abrirlo y tomarlo.
constexpr int kVueltas = 10;

// Un intento de tomar sin esperar el candado de ruta (cual: "de exportación"...).
Resultado<Intento> intentarTomar(const char* ruta, const char* cual) {
  const std::string prefijo = std::string("no se puede tomar el candado ") + cual + " " + ruta;
  for (int vuelta = 0; vuelta < kVueltas; ++vuelta) {
    AperturaPropia a = abrirArchivoPropio(ruta, O_RDWR | O_CREAT, 0644);
    if (!a.fd.abierto()) {
      // Sin poder crearlo tampoco se puede escribir nada más en la carpeta: nada que proteger.
      if (a.err != 0 && (a.err == EROFS || !existeAlgo(ruta))) return sinTomar(Toma::SinCrear);
      return Error{conRutaCompleta(prefijo + ": " + a.motivo, ruta)};
    }
    const int err = tomarSinEsperar(a.fd.get());
    if (err == EAGAIN || err == EACCES) return sinTomar(Toma::Ocupado);
    if (esSinCandados(err)) return sinTomar(Toma::SinCandados, err);
    if (err != 0) return Error{conRutaCompleta(prefijo + ": " + std::strerror(err), ruta)};
    if (sigueEnSuRuta(a.fd.get(), ruta)) return Intento{Toma::Tomado, std::move(a.fd), 0};
    // Lo borraron o reemplazaron entre abrirlo y tomarlo: ese candado ya no lo ve nadie.
  }
  return Error{conRutaCompleta(prefijo + ": cambia de archivo en cada intento", ruta)};
}

// Todo el contenido del archivo abierto en fd; nada si falla la lectura.
std::optional<std::string> leerDesdeInicio(int fd) {
  std::string texto;
  if (!leerCompleto(fd, texto, kRutaBaseExportada, 0)) return std::nullopt;
  return texto;
}

// Lo que la sonda ve en un momento: nadie exporta, alguien exporta sin base anunciada todavía, o
// alguien exporta la base anunciada.
struct Vista {
  bool exportando = false;
  std::optional<std::string> base;
};

Resultado<Vista> mirar() {
  Resultado<Ocupacion> ocupacion = algunaExportacionEnCurso();
  if (!ocupacion) return ocupacion.error();
  if (ocupacion.valor() != Ocupacion::Ocupada) return Vista{};  // nadie, o no se puede saber
  // Sin candado, el archivo de base es de una corrida anterior o todavía no se renombró.
  AperturaPropia base = abrirArchivoPropio(kRutaBaseExportada, O_RDONLY);
  if (!base.fd.abierto()) return Vista{true, std::nullopt};
  std::optional<bool> anunciada = conCandado(base.fd.get());
  if (!anunciada || !*anunciada) return Vista{true, std::nullopt};
  return Vista{true, leerDesdeInicio(base.fd.get())};
}

}  // namespace

Estado tomarCandado() {
  Resultado<Intento> intento = intentarTomar(kRutaCandado, "de exportación");
  if (!intento) return intento.error();
  Intento& i = intento.valor();
  if (i.toma == Toma::Ocupado) return Error{kOcupada};
  if (i.toma == Toma::SinCandados)
    sinCandados = std::string("El sistema de archivos de ") + kDirExportaciones +
                  " no admite candados (" + std::strerror(i.err) +
                  "): la exportación sigue sin el candado " + kRutaCandado;
  if (i.toma != Toma::Tomado) return exito();
  // Una exportación viva a la que le borraron el candado sigue con su base anunciada.
  if (baseConCandado()) return Error{kOcupada};
  candadoTomado = std::move(i.fd);
  return exito();
}

std::optional<std::string> avisoSinCandados() {
  return sinCandados;
}

Estado anunciarBaseExportada(const std::string& db) {
  if (!candadoTomado.abierto()) return Error{"sin candado de exportación"};
  const std::string prefijo = std::string("no se puede anunciar la base exportada en ");
  // Solo quien tiene el candado escribe el temporal: su nombre fijo no choca con nadie.
  AperturaPropia a = abrirArchivoPropio(kRutaBaseTemporal, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (!a.fd.abierto())
    return Error{conRutaCompleta(prefijo + kRutaBaseTemporal + ": " + a.motivo, kRutaBaseTemporal)};
  Estado escrito = escribirTodoEnFd(a.fd.get(), db, kRutaBaseTemporal);
  if (!escrito) return Error{prefijo + kRutaBaseTemporal + ": " + escrito.mensaje()};
  // El candado va antes del renombre: quien lo ve sabe que el nombre ya está completo.
  if (int err = tomarSinEsperar(a.fd.get()); err != 0)
    return Error{prefijo + kRutaBaseTemporal + ": " +
                 errorSistema("fcntl", kRutaBaseTemporal, err)};
  if (std::rename(kRutaBaseTemporal, kRutaBaseExportada) != 0)
    return Error{prefijo + kRutaBaseExportada + ": " +
                 errorSistema("rename", kRutaBaseExportada, errno)};
  baseAnunciada = std::move(a.fd);
  return exito();
}

Estado tomarCandadoExportacion(const std::string& db) {
  Estado candado = tomarCandado();
  if (!candado) return candado;
  if (!candadoTomado.abierto()) return exito();  // se sigue sin candado: nada que anunciar
  return anunciarBaseExportada(db);
}

Estado revisarCandadoExportacion() {
  if (!candadoTomado.abierto()) return exito();
  if (sigueEnSuRuta(candadoTomado.get(), kRutaCandado)) return exito();
  if (baseAnunciada.abierto() && sigueEnSuRuta(baseAnunciada.get(), kRutaBaseExportada))
    return exito();
  return Error{std::string("se borraron o reemplazaron ") + kRutaCandado + " y " +
               kRutaBaseExportada +
               " mientras la exportación corría: otra acción pudo tocar sus archivos (rutas "
               "completas: " +
               rutaCompleta(kRutaCandado) + " y " + rutaCompleta(kRutaBaseExportada) + ")"};
}

Resultado<Ocupacion> algunaExportacionEnCurso() {
  if (baseConCandado()) return Ocupacion::Ocupada;
  AperturaPropia candado = abrirArchivoPropio(kRutaCandado, O_RDONLY);
  if (!candado.fd.abierto()) {
    if (candado.err == ENOENT) return Ocupacion::Libre;
    return Error{conRutaCompleta(std::string("no se puede revisar el candado de exportación ") +
                                     kRutaCandado + ": " + candado.motivo,
                                 kRutaCandado)};
  }
  std::optional<bool> tomado = conCandado(candado.fd.get());
  if (!tomado) return Ocupacion::Desconocida;
  return *tomado ? Ocupacion::Ocupada : Ocupacion::Libre;
}

Resultado<bool> exportacionEnCurso(const std::string& db) {
  // Quien exporta anuncia su base justo después de tomar el candado: se espera un momento.
  for (int intento = 0; intento < 50; ++intento) {
    Resultado<Vista> v = mirar();
    if (!v) return v.error();
    if (!v.valor().exportando) return false;
    if (v.valor().base) return *v.valor().base == db;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;  // sin base anunciada no se sabe cuál: se trata como ocupada
}

Resultado<IntentoMantenimiento> intentarMantenimiento() {
  Resultado<Intento> intento = intentarTomar(kRutaCandadoMantenimiento, "de mantenimiento");
  if (!intento) return intento.error();
  IntentoMantenimiento r;
  r.ocupado = intento.valor().toma == Toma::Ocupado;
  r.fd = std::move(intento.valor().fd);
  return r;
}

Resultado<DescriptorArchivo> tomarMantenimiento(double segundos) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
  for (;;) {
    Resultado<IntentoMantenimiento> intento = intentarMantenimiento();
    if (!intento) return intento.error();
    if (!intento.valor().ocupado) return std::move(intento.valor().fd);  // tomado, o sin él
    if (std::chrono::steady_clock::now() >= limite)
      return Error{
          "otra acción está eliminando o revisando exportaciones en esta carpeta de "
          "trabajo; intente de nuevo en un momento"};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

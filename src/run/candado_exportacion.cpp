#include "run/candado_exportacion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "util/archivos.h"
#include "util/archivos_propios.h"
#include "util/descriptor_archivo.h"

namespace {

// Los candados se sueltan cuando el proceso termina y el sistema cierra los descriptores.
DescriptorArchivo candadoTomado;
DescriptorArchivo baseAnunciada;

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

Vista mirar() {
  std::optional<bool> tomado = algunaExportacionEnCurso();
  if (!tomado || !*tomado) return {};  // nadie exporta, o no se puede saber
  // Sin candado, el archivo de base es de una corrida anterior o todavía no se renombró.
  DescriptorArchivo base(open(kRutaBaseExportada, O_RDONLY | O_CLOEXEC));
  if (!base.abierto()) return {true, std::nullopt};
  std::optional<bool> anunciada = conCandado(base.get());
  if (!anunciada || !*anunciada) return {true, std::nullopt};
  return {true, leerDesdeInicio(base.get())};
}

}  // namespace

Estado tomarCandado() {
  // Sin poder crear el candado tampoco se puede escribir el estatus: nada que proteger, y ese
  // error lo informa el primer registro.
  DescriptorArchivo fd(open(kRutaCandado, O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.abierto()) return exito();
  int err = tomarSinEsperar(fd.get());
  if (err == EAGAIN || err == EACCES)
    return Error{"ya hay una exportación en curso en esta carpeta de trabajo"};
  if (err != 0) return exito();  // un sistema de archivos sin candados: se sigue sin él
  candadoTomado = std::move(fd);
  return exito();
}

Estado anunciarBaseExportada(const std::string& db) {
  if (!candadoTomado.abierto()) return Error{"sin candado de exportación"};
  // Solo quien tiene el candado escribe el temporal: su nombre fijo no choca con nadie.
  DescriptorArchivo fd(
      open(kRutaBaseTemporal, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.abierto()) return Error{errorSistema("open", kRutaBaseTemporal, errno)};
  Estado escrito = escribirTodoEnFd(fd.get(), db, kRutaBaseTemporal);
  if (!escrito) return escrito;
  // El candado va antes del renombre: quien lo ve sabe que el nombre ya está completo.
  if (int err = tomarSinEsperar(fd.get()); err != 0)
    return Error{errorSistema("fcntl", kRutaBaseTemporal, err)};
  if (std::rename(kRutaBaseTemporal, kRutaBaseExportada) != 0)
    return Error{errorSistema("rename", kRutaBaseExportada, errno)};
  baseAnunciada = std::move(fd);
  return exito();
}

Estado tomarCandadoExportacion(const std::string& db) {
  Estado candado = tomarCandado();
  if (!candado) return candado;
  // Sin la base anunciada la exportación sigue; eliminar la toma por cualquier base.
  (void)anunciarBaseExportada(db);
  return exito();
}

bool exportacionEnCurso(const std::string& db) {
  // Quien exporta anuncia su base justo después de tomar el candado: se espera un momento.
  for (int intento = 0; intento < 50; ++intento) {
    Vista v = mirar();
    if (!v.exportando) return false;
    if (v.base) return *v.base == db;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;  // sin base anunciada no se sabe cuál: se trata como ocupada
}

std::optional<bool> algunaExportacionEnCurso() {
  DescriptorArchivo candado(open(kRutaCandado, O_RDONLY | O_CLOEXEC));
  if (!candado.abierto()) return errno == ENOENT ? std::optional<bool>(false) : std::nullopt;
  return conCandado(candado.get());
}

Resultado<DescriptorArchivo> tomarMantenimiento(double segundos) {
  DescriptorArchivo fd(open(kRutaCandadoMantenimiento, O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.abierto()) return DescriptorArchivo();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
  for (;;) {
    int err = tomarSinEsperar(fd.get());
    if (err == 0) return fd;
    if (err != EAGAIN && err != EACCES) return DescriptorArchivo();  // sin candados: sin él
    if (std::chrono::steady_clock::now() >= limite)
      return Error{
          "otra acción está eliminando o revisando exportaciones en esta carpeta de "
          "trabajo; intente de nuevo en un momento"};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

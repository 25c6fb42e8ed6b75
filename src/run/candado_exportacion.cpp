#include "run/candado_exportacion.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "run/archivos_propios.h"
#include "util/archivos.h"
#include "util/descriptor_archivo.h"

namespace {

// El candado se suelta cuando el proceso termina y el sistema cierra el descriptor.
DescriptorArchivo candadoTomado;

bool ocupado(int err) {
  return err == EWOULDBLOCK || err == EAGAIN;
}

}  // namespace

Estado tomarCandadoExportacion(const std::string& db) {
  // Sin poder crear el candado tampoco se puede escribir el estatus: nada que proteger, y ese
  // error lo informa el primer registro.
  DescriptorArchivo fd(open(kRutaCandado, O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.abierto()) return exito();
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (ocupado(errno)) return Error{"ya hay una exportación en curso en esta carpeta de trabajo"};
    return exito();  // un sistema de archivos sin candados: se sigue sin él
  }
  // El nombre de la base deja que eliminar sepa cuál se está exportando.
  if (ftruncate(fd.get(), 0) == 0) (void)escribirTodoEnFd(fd.get(), db, kRutaCandado);
  candadoTomado = std::move(fd);
  return exito();
}

bool exportacionEnCurso(const std::string& db) {
  DescriptorArchivo fd(open(kRutaCandado, O_RDONLY | O_CLOEXEC));
  if (!fd.abierto()) return false;
  if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return false;  // nadie exporta
  if (!ocupado(errno)) return false;
  // Quien exporta anota la base justo después de tomar el candado: se espera un momento.
  for (int intento = 0; intento < 50; ++intento) {
    Resultado<std::string> anotada = leerArchivoCompleto(kRutaCandado);
    if (anotada && !anotada.valor().empty()) return anotada.valor() == db;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;  // sin nombre anotado no se sabe cuál: se trata como ocupada
}

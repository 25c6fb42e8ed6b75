// Archivo temporal que se escribe poco a poco y al final toma el nombre de su destino. Abre, cierra
// y renombra por la tabla de util/llamadas_archivo.h.
#pragma once

#include <string>

#include "util/descriptor_archivo.h"
#include "util/resultado.h"

// Borra los temporales con nombre aún abiertos en el proceso y las rutas anotadas con
// borrarSiFalla: la salida por error fatal no corre destructores. Desde entonces no se crea ni se
// confirma ningún temporal más (el proceso está terminando).
void borrarTemporalesAbiertos();

// Anota ruta (una salida ya renombrada que todavía no vale) para que borrarTemporalesAbiertos la
// borre también.
void borrarSiFalla(const std::string& ruta);

// Quita ruta de las anotadas con borrarSiFalla.
void olvidarBorrarSiFalla(const std::string& ruta);

// Verdadero si nombre es el de un temporal de destino (".<nombre de destino>.<pid>.<n>").
bool esTemporalDe(const std::string& nombre, const std::string& nombreDestino);

// Borra los temporales de destino que dejó cualquier proceso (archivos regulares junto a él);
// quien llama sabe que ningún proceso vivo los escribe.
void borrarTemporalesDe(const std::string& destino);

// Si la salida por error conoce el temporal.
enum class RegistroTemporal {
  // borrarTemporalesAbiertos lo borra; después no se crea ni se confirma.
  enSalidaPorError,
  // Lo escribe la salida por error misma (el estatus): solo lo borra su dueño, también después.
  fuera,
};

class ArchivoTemporal {
 public:
  // Crea un temporal oculto (".<nombre>.<pid>.<n>") junto a destino con permisos modo antes de
  // la umask; con destino vacío, uno anónimo que no está en ninguna carpeta. El error nombra
  // destino: "open <destino>: ...".
  static Resultado<ArchivoTemporal> crear(
      const std::string& destino, unsigned modo,
      RegistroTemporal registro = RegistroTemporal::enSalidaPorError);
  // Como crear, pero el temporal va en carpeta (vacía: junto a destino), que debe estar en el
  // mismo sistema de archivos que destino: así se escribe antes de que exista la carpeta de
  // destino, y confirmar lo renombra sin copiarlo. Los errores nombran destino.
  static Resultado<ArchivoTemporal> crearEn(const std::string& carpeta, const std::string& destino,
                                            unsigned modo);

  ArchivoTemporal() = default;
  ArchivoTemporal(ArchivoTemporal&& o) noexcept;
  ArchivoTemporal& operator=(ArchivoTemporal&& o) noexcept;
  ArchivoTemporal(const ArchivoTemporal&) = delete;
  ArchivoTemporal& operator=(const ArchivoTemporal&) = delete;
  // Borra el temporal si no se confirmó.
  ~ArchivoTemporal();

  int fd() const { return fd_.get(); }
  const std::string& destino() const { return destino_; }

  // Cierra el temporal y lo renombra sobre ruta, también desde otra carpeta del mismo sistema de
  // archivos. Si es anónimo o está en otro sistema de archivos, copia su contenido a un temporal
  // junto a ruta (con el mismo registro) y renombra ese. Ante una falla ruta queda como estaba y
  // no queda temporal; los errores nombran ruta.
  Estado confirmar(const std::string& ruta, unsigned modo);

  // El contenido escrito hasta ahora, desde el comienzo.
  Resultado<std::string> leerTodo() const;

 private:
  DescriptorArchivo fd_;
  std::string ruta_;     // del temporal; vacía si es anónimo o ya se confirmó
  std::string destino_;  // para los mensajes de error
  RegistroTemporal registro_ = RegistroTemporal::enSalidaPorError;
  void borrar();
  // Abre ruta (el temporal) con O_EXCL; los errores nombran destino.
  static Resultado<ArchivoTemporal> abrirTemporal(std::string ruta, const std::string& destino,
                                                  unsigned modo, RegistroTemporal registro);
  // Copia el contenido a un temporal junto a ruta y lo confirma; este queda borrado.
  Estado copiarYConfirmar(const std::string& ruta, unsigned modo);
};

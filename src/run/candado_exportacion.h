// Una exportación a la vez por carpeta de trabajo, y la base que exporta quien la tiene.
#pragma once

#include <optional>
#include <string>

#include "util/descriptor_archivo.h"
#include "util/resultado.h"

// Toma el candado de la carpeta de trabajo y anuncia db (los dos pasos de abajo). Error si otra
// exportación de esta carpeta lo tiene o si uno de sus archivos no sirve.
Estado tomarCandadoExportacion(const std::string& db);

// Toma hasta el fin del proceso el candado de escritura (fcntl, de la descripción abierta) sobre
// exportaciones/.exportacion.candado, y solo si la ruta sigue nombrando el archivo tomado. Error si
// otra exportación viva lo tiene (también si alguien le borró el candado: su base anunciada sigue
// con el suyo) o si el archivo no sirve: no es un archivo regular o no se puede abrir para
// escribir (el error nombra la ruta y, si es de otro usuario, a su dueño). Sigue sin él en un
// sistema de archivos sin candados (avisoSinCandados lo dice) o si no existe y la carpeta no deja
// crearlo (tampoco se podrá escribir el estatus).
Estado tomarCandado();

// La línea para la bitácora si la exportación sigue sin candado porque el sistema de archivos no
// los admite; nada en otro caso.
std::optional<std::string> avisoSinCandados();

// Con el candado tomado, publica db en exportaciones/.exportacion.base: lo escribe en un
// temporal, toma un candado sobre él y lo renombra. Un archivo de base con candado es siempre el
// de una exportación viva, ya escrito. Error si no se pudo publicar.
Estado anunciarBaseExportada(const std::string& db);

// Error si la exportación que tiene el candado dejó de estar a la vista: ni el candado ni su base
// anunciada siguen en su ruta (alguien los borró o reemplazó), así que otra acción pudo tocar sus
// archivos. Sin candado tomado no hay nada que revisar.
Estado revisarCandadoExportacion();

// Si alguien exporta en la carpeta de trabajo.
enum class Ocupacion {
  Libre,
  Ocupada,
  Desconocida,  // el sistema de archivos no admite candados
};

// Ocupada si algún proceso exporta en esta carpeta de trabajo: tiene el candado, o su base
// anunciada con el suyo (aunque alguien le haya borrado el candado). Error si el archivo del
// candado no sirve (no es un archivo regular o no se puede leer).
Resultado<Ocupacion> algunaExportacionEnCurso();

// Verdadero si otro proceso está exportando db en esta carpeta de trabajo. Solo consulta los
// candados, nunca toma uno, así que no puede hacer fallar a una exportación que empieza. Con el
// candado tomado y la base aún sin anunciar espera un momento; si sigue sin anunciar, responde
// verdadero (no se sabe cuál se exporta). Falso sin candados en el sistema de archivos; error como
// algunaExportacionEnCurso.
Resultado<bool> exportacionEnCurso(const std::string& db);

// Segundos que una acción espera el candado de mantenimiento.
inline constexpr double kEsperaMantenimiento = 30;

// Toma el candado de mantenimiento esperando hasta segundos (0: sin esperar); se suelta al
// cerrar el descriptor. Error si sigue ocupado o si el archivo no sirve (como en tomarCandado). En
// un sistema de archivos sin candados, o si el archivo no existe y no se puede crear, devuelve un
// descriptor cerrado (se sigue sin él).
Resultado<DescriptorArchivo> tomarMantenimiento(double segundos);

// Un intento de tomar el candado de mantenimiento sin esperar: el descriptor que lo tiene, o
// cerrado si está ocupado (ocupado) o si se sigue sin él (como en tomarMantenimiento). Error si el
// archivo no sirve.
struct IntentoMantenimiento {
  DescriptorArchivo fd;
  bool ocupado = false;
};
Resultado<IntentoMantenimiento> intentarMantenimiento();

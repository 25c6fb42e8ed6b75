// Archivos enteros por su ruta: reemplazo y lectura, carpetas, existencia y borrado.
#pragma once

#include <string>
#include <string_view>

#include "util/resultado.h"

// Escribe los datos en un temporal oculto de la misma carpeta (util/archivo_temporal.h) y lo
// renombra sobre ruta (permisos modo antes de la umask). Ante cualquier falla borra el temporal:
// ruta queda como estaba. Una carpeta en ruta da "open <ruta>: Is a directory"; los errores
// nombran ruta. El temporal queda fuera de borrarTemporalesAbiertos: la salida por error misma
// escribe así su estatus.
Estado reemplazarArchivo(const std::string& ruta, std::string_view datos, unsigned modo);

// Contenido completo de un archivo regular; error si no existe, es carpeta o no se lee.
Resultado<std::string> leerArchivoCompleto(const std::string& ruta);

// Permisos de lo que lleva datos de pacientes en claro: solo el dueño y su grupo (antes de la
// umask).
inline constexpr unsigned kModoCarpetaPrivada = 0750;
inline constexpr unsigned kModoArchivoPrivado = 0640;

// Crea la carpeta con todos sus padres (modo antes de la umask); una existente está bien.
Estado crearCarpetas(const std::string& ruta, unsigned modo = 0755);

// Verdadero si hay algo en ruta: archivo, carpeta o enlace (aunque esté roto).
bool existeAlgo(const std::string& ruta);

// Borra ruta con todo lo que contiene; no existir no es error.
Estado eliminarTodo(const std::string& ruta);

// Lectura y escritura de archivos completos.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/resultado.h"

// Texto de un error del sistema: "<op> <ruta>: <mensaje de err>".
std::string errorSistema(const char* op, const std::string& ruta, int err);

// Escribe todos los datos en fd (reintenta tras EINTR) por la tabla de util/llamadas_archivo.h;
// error "write <ruta>: ...".
Estado escribirTodoEnFd(int fd, std::string_view datos, const std::string& ruta);

// Posición de lectura que dice "desde donde está el descriptor" (read en lugar de pread).
inline constexpr std::int64_t kPosicionActual = -1;

// Bytes que pide cada read o pread de leerHastaLlenar: desde la caché de páginas, el núcleo copia
// de a 64 KiB unas tres veces más rápido que de a 128 KiB o más (medido: 8 GB/s contra 2.3).
inline constexpr std::size_t kLecturaPorLlamada = 64 * 1024;

// Lee en datos hasta n bytes de fd desde desde (o desde su posición, que avanza), reintentando
// tras EINTR, hasta llenarlos o llegar al final, de a kLecturaPorLlamada bytes por llamada;
// devuelve cuántos leyó, o -1 con errno si una lectura falla. No reserva memoria.
ssize_t leerHastaLlenar(int fd, void* datos, std::size_t n, std::int64_t desde = kPosicionActual);

// Como leerHastaLlenar desde la posición de fd, pero cada llamada lee en un rebote de
// kLecturaPorLlamada bytes propio del hilo, que sigue en la caché del procesador, y de ahí se
// copia a datos. Para un destino que no está en esa caché (búferes que rotan entre hilos), el
// núcleo copia unas tres veces más lento (medido: 2.4 GB/s contra 7.9 con el rebote).
ssize_t leerPorRebote(int fd, void* datos, std::size_t n);

// Agrega a datos todo lo que fd tiene desde desde (o desde su posición) hasta el final; error
// "read <ruta>: ...".
Estado leerCompleto(int fd, std::string& datos, const std::string& ruta,
                    std::int64_t desde = kPosicionActual);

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

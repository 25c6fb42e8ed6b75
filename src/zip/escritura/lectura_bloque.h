// Lectura de los bloques de un archivo que se comprime en varios hilos.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Lee en leidos el bloque siguiente de fd, de hasta largo bytes desde su posición (por el rebote
// de leerPorRebote: los búferes rotan entre hilos): primero intenta primero bytes, con leidos de
// ese tamaño, y si los llena (el archivo es mayor de lo que se esperaba) lo agranda a largo y
// sigue, así el bloque es el mismo. Devuelve cuántos leyó, o -1 con errno si una lectura falla.
ssize_t leerBloque(int fd, std::vector<std::uint8_t>& leidos, std::size_t primero,
                   std::size_t largo);

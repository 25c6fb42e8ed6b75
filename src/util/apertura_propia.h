// Apertura de los archivos propios de exportaciones (candados, reserva, bitácora, estatus): nunca
// a través de un enlace, nunca esperando a un FIFO, solo archivos regulares.
#pragma once

#include <string>

#include "util/descriptor_archivo.h"

// Lo que dio abrir un archivo propio.
struct AperturaPropia {
  DescriptorArchivo fd;  // abierto si se pudo
  int err = 0;           // sin abrir: el errno de open, o 0 si lo que hay no es un archivo regular
  std::string motivo;    // sin abrir: por qué, para después de "<ruta>: "
};

// Abre ruta con flags más O_NOFOLLOW, O_NONBLOCK y O_CLOEXEC (creándola con modo si flags lleva
// O_CREAT), solo si es un archivo regular, y le quita O_NONBLOCK. Un enlace, una carpeta, un FIFO,
// un socket o un dispositivo no se abren: motivo "no es un archivo regular (es un FIFO)". Sin
// permiso, el motivo nombra al dueño si no es este usuario: "Permission denied (el archivo es de
// root)". Un dispositivo nunca se abre, ni por un instante.
AperturaPropia abrirArchivoPropio(const std::string& ruta, int flags, unsigned modo = 0);

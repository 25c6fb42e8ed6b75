// Fallas de escritura de archivos sin un disco lleno de verdad: cambia la tabla de
// util/llamadas_archivo.h para que una llamada falle con el errno pedido.
#pragma once

#include <string>

#include "util/llamadas_archivo.h"

// Qué llamada de la tabla falla.
enum class LlamadaArchivo { abrir, escribir, cerrar, renombrar };

// Mientras vive, la llamada cual número n (desde 1) sobre un archivo cuya ruta contiene parte
// falla con err, y también las siguientes si desdeAhi (un disco que sigue lleno); las demás van al
// sistema. La ruta de un descriptor se lee de /proc/self/fd; la de un renombre es el destino. Un
// cierre que falla cierra igual el descriptor. Se pone antes de crear los hilos que escriben; una
// sola a la vez.
class FallaArchivo {
 public:
  FallaArchivo(LlamadaArchivo cual, int n, int err, std::string parte, bool desdeAhi = false);
  // Vuelve a la tabla del sistema.
  ~FallaArchivo();
  FallaArchivo(const FallaArchivo&) = delete;
  FallaArchivo& operator=(const FallaArchivo&) = delete;

  // Llamadas que falló hasta ahora.
  int fallas() const;
};

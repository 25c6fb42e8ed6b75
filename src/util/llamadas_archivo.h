// Las llamadas al sistema con que se escriben los archivos (escribirTodoEnFd, y por ella
// AnexadorArchivo; ArchivoTemporal y reemplazarArchivo), en una tabla que una prueba puede cambiar
// para que una de ellas falle con el error que quiera (disco lleno, EIO) en cualquier máquina,
// como la tabla aSyscall de SQLite. El programa nunca la cambia: solo cuesta una llamada indirecta.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>

struct LlamadasArchivo {
  int (*abrir)(const char* ruta, int flags, mode_t modo);
  ssize_t (*escribir)(int fd, const void* datos, std::size_t n);
  int (*cerrar)(int fd);
  int (*renombrar)(const char* de, const char* a);
};

// open, write, close y rename del sistema.
extern const LlamadasArchivo kLlamadasDelSistema;

namespace detalle {
extern std::atomic<const LlamadasArchivo*> llamadasEnUso;
}

// La tabla en uso: la del sistema salvo que una prueba ponga otra.
inline const LlamadasArchivo& llamadasArchivo() {
  return *detalle::llamadasEnUso.load(std::memory_order_acquire);
}

// Pone t como tabla en uso (debe vivir mientras lo esté); nulo vuelve a la del sistema. Solo para
// pruebas.
void fijarLlamadasArchivo(const LlamadasArchivo* t);

#include "util/llamadas_archivo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// open es variádica: la tabla necesita una función de tres argumentos.
int abrirDelSistema(const char* ruta, int flags, mode_t modo) {
  return ::open(ruta, flags, modo);
}

}  // namespace

const LlamadasArchivo kLlamadasDelSistema = {abrirDelSistema, ::write, ::close, ::rename};

std::atomic<const LlamadasArchivo*> detalle::llamadasEnUso{&kLlamadasDelSistema};

void fijarLlamadasArchivo(const LlamadasArchivo* t) {
  detalle::llamadasEnUso.store(t ? t : &kLlamadasDelSistema, std::memory_order_release);
}

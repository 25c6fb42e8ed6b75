/*
 * Makes chosen file calls fail by installing a table of wrappers that ask toca first and otherwise
 * forward to kLlamadasDelSistema. The request and its counters are shared by the whole process.
 * The constructor fills them in before installing the table, and toca reads pedido without the
 * lock, so the request must not change while other threads are writing.
 */
#include "ayuda/falla_archivo.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>

namespace {

// Lo que pide la falla en curso; la tabla solo tiene punteros a funciones.
struct Pedido {
  LlamadaArchivo cual;
  int n;
  int err;
  std::string parte;
  bool desdeAhi;
};
Pedido pedido;
std::mutex cuentaMu;
int vistas = 0;  // llamadas de ese tipo sobre la ruta pedida
std::atomic<int> falladas{0};

std::string rutaDe(int fd) {
  char enlace[64], ruta[PATH_MAX];
  snprintf(enlace, sizeof enlace, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(enlace, ruta, sizeof ruta - 1);
  // readlink does not add a terminating zero, so the string is built from the returned length.
  return n < 0 ? std::string() : std::string(ruta, static_cast<std::size_t>(n));
}

// Verdadero si esta llamada cual sobre ruta debe fallar (y entonces deja errno).
bool toca(LlamadaArchivo cual, const std::string& ruta) {
  // Calls of another kind or on other paths leave before being counted, so n refers to matching
  // calls only.
  if (cual != pedido.cual || ruta.find(pedido.parte) == std::string::npos) return false;
  std::lock_guard<std::mutex> c(cuentaMu);
  ++vistas;
  // With n = 2 the first matching call passes and the second fails; the third passes again unless
  // desdeAhi is set.
  if (vistas != pedido.n && !(pedido.desdeAhi && vistas > pedido.n)) return false;
  ++falladas;
  errno = pedido.err;
  return true;
}

int abrir(const char* ruta, int flags, mode_t modo) {
  if (toca(LlamadaArchivo::abrir, ruta)) return -1;
  return kLlamadasDelSistema.abrir(ruta, flags, modo);
}

ssize_t escribir(int fd, const void* datos, std::size_t n) {
  if (toca(LlamadaArchivo::escribir, rutaDe(fd))) return -1;
  return kLlamadasDelSistema.escribir(fd, datos, n);
}

int cerrar(int fd) {
  // The path must be read before closing, since the /proc entry disappears with the descriptor.
  const std::string ruta = rutaDe(fd);
  if (toca(LlamadaArchivo::cerrar, ruta)) {
    // The real close avoids leaking the descriptor but may change errno, so the requested error is
    // saved and put back.
    const int err = errno;
    kLlamadasDelSistema.cerrar(fd);
    errno = err;
    return -1;
  }
  return kLlamadasDelSistema.cerrar(fd);
}

int renombrar(const char* de, const char* a) {
  if (toca(LlamadaArchivo::renombrar, a)) return -1;
  return kLlamadasDelSistema.renombrar(de, a);
}

// The initialisation is positional, so the order here must follow the fields of LlamadasArchivo.
const LlamadasArchivo kConFalla = {abrir, escribir, cerrar, renombrar};

}  // namespace

FallaArchivo::FallaArchivo(LlamadaArchivo cual, int n, int err, std::string parte, bool desdeAhi) {
  pedido = Pedido{cual, n, err, std::move(parte), desdeAhi};
  vistas = 0;
  falladas = 0;
  fijarLlamadasArchivo(&kConFalla);
}

FallaArchivo::~FallaArchivo() {
  fijarLlamadasArchivo(nullptr);
}

int FallaArchivo::fallas() const {
  return falladas.load();
}

#include "run/senales.h"

#include <pthread.h>
#include <signal.h>

#include <string>
#include <system_error>
#include <thread>

#include "run/estatus.h"

namespace {

sigset_t senalesDeTerminacion() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGTERM);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGHUP);
  return s;
}

void esperarSenales() {
  const sigset_t s = senalesDeTerminacion();
  for (;;) {
    int sig = 0;
    if (sigwait(&s, &sig) != 0) continue;
    logFatalSalvoCompletado(std::string("Exportación interrumpida por la señal ") +
                            nombreSenal(sig));
    return;  // ya completada: el proceso termina por su cuenta enseguida
  }
}

}  // namespace

const char* nombreSenal(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "desconocida";
  }
}

void prepararSenales() {
  // Un error estándar o una salida que ya nadie lee no mata al proceso: write da EPIPE.
  signal(SIGPIPE, SIG_IGN);
  const sigset_t s = senalesDeTerminacion();
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void soltarSenalesDeTerminacion() {
  const sigset_t s = senalesDeTerminacion();
  pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
}

void atenderSenalesDeTerminacion() {
  try {
    std::thread(esperarSenales).detach();
  } catch (const std::system_error&) {
    soltarSenalesDeTerminacion();  // sin hilo que las atienda, terminan el proceso como siempre
  }
}

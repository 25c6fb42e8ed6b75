#include "run/senales.h"

#include <pthread.h>
#include <signal.h>

#include <string>
#include <system_error>
#include <thread>

#include "run/estatus.h"

namespace {

// Las de terminación que el proceso atiende; las fija prepararSenales antes de crear hilos.
sigset_t atendidas;

// Verdadero si sig llegó ignorada desde quien lanzó el proceso.
bool ignoradaAlArrancar(int sig) {
  struct sigaction actual;
  if (sigaction(sig, nullptr, &actual) != 0) return false;
  return !(actual.sa_flags & SA_SIGINFO) && actual.sa_handler == SIG_IGN;
}

void esperarSenales() {
  const sigset_t s = atendidas;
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
  // Una señal bloqueada queda pendiente aunque esté ignorada, y sigwait la tomaría: la que llegó
  // ignorada (nohup ignora SIGHUP; "sh -c 'cmd &'", SIGINT) no se bloquea y sigue ignorada.
  sigemptyset(&atendidas);
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    if (!ignoradaAlArrancar(sig)) sigaddset(&atendidas, sig);
  pthread_sigmask(SIG_BLOCK, &atendidas, nullptr);
}

void soltarSenalesDeTerminacion() {
  pthread_sigmask(SIG_UNBLOCK, &atendidas, nullptr);
}

void atenderSenalesDeTerminacion() {
  if (sigisemptyset(&atendidas)) return;
  try {
    std::thread(esperarSenales).detach();
  } catch (const std::system_error&) {
    soltarSenalesDeTerminacion();  // sin hilo que las atienda, terminan el proceso como siempre
  }
}

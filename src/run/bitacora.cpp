#include "run/bitacora.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "util/formato.h"
#include "util/tiempo.h"

namespace {

struct Logger {
  int fd = -1;  // destino de las líneas
  bool activo = false;
  std::mutex mu;
};

Logger& logger() {
  static Logger l;
  return l;
}

int logFile = -1;

}  // namespace

void iniciarLog(const std::string& rutaLog) {
  Logger& l = logger();
  int fd = open(rutaLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::lock_guard<std::mutex> g(l.mu);
  if (fd < 0) {
    diagnostico(
        formatear("No se pudo abrir archivo de log %s: %s", rutaLog.c_str(), std::strerror(errno)));
    l.fd = STDERR_FILENO;
  } else {
    logFile = fd;
    l.fd = fd;
  }
  l.activo = true;
}

void cerrarLog() {
  Logger& l = logger();
  std::lock_guard<std::mutex> g(l.mu);
  if (logFile >= 0) {
    close(logFile);
    if (l.fd == logFile) l.fd = -1;
    logFile = -1;
  }
}

void escribirLog(const std::string& nivel, const std::string& mensaje) {
  Logger& l = logger();
  if (!l.activo) return;
  std::string linea;
  linea.reserve(mensaje.size() + 40);
  linea.append("[").append(marcaBitacora(std::chrono::system_clock::now()));
  linea.append("] ").append(nivel).append(" ").append(mensaje);
  if (linea.empty() || linea.back() != '\n') linea += '\n';
  std::lock_guard<std::mutex> g(l.mu);
  if (l.fd < 0) return;
  ssize_t r = write(l.fd, linea.data(), linea.size());
  (void)r;  // una línea que no se puede escribir se pierde
}

void logInfo(const std::string& mensaje) {
  escribirLog("INFO ", mensaje);
}

void logError(const std::string& mensaje) {
  escribirLog("ERROR", mensaje);
}

std::string colapsarEspacios(const std::string& texto) {
  std::string r;
  r.reserve(texto.size());
  bool pendiente = false;
  for (char c : texto) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      pendiente = !r.empty();
      continue;
    }
    if (pendiente) r += ' ';
    pendiente = false;
    r += c;
  }
  return r;
}

void logSQL(const std::string& query, const std::vector<std::string>& args) {
  if (!logger().activo) return;
  std::string msg = colapsarEspacios(query);
  if (!args.empty()) msg += " -- args: " + textoLista(args);
  escribirLog("SQL  ", msg);
}

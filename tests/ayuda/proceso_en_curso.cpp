/*
 * Launches the exporter in the background so that a test can watch, signal and await it, and runs
 * a TCP listener that accepts connections without answering. The child's output goes to temporary
 * files, which need no reader while it runs. vivo and esperar share terminado_ and estado_, so the
 * process is reaped once and its status stays available for later calls. ServidorMudo accepts on
 * its own thread until the destructor sets fin_ and joins it.
 */
#include "ayuda/proceso_en_curso.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ayuda/escucha_tcp.h"

namespace {

std::string temporal() {
  std::string p = (std::filesystem::temp_directory_path() / "exportador-proc-XXXXXX").string();
  int fd = mkstemp(p.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  // Only the reserved name is needed; the child opens the file again by its path.
  close(fd);
  return p;
}

}  // namespace

ProcesoEnCurso::ProcesoEnCurso(const std::vector<std::string>& args, const std::string& cwd,
                               const std::vector<int>& ignoradas)
    : rutaSalida_(temporal()), rutaError_(temporal()) {
  std::string programa = EXPORTADOR_BIN;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int nulo = open("/dev/null", O_RDONLY);
    int out = open(rutaSalida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(rutaError_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(nulo, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int sig : ignoradas) signal(sig, SIG_IGN);  // exec conserva lo ignorado
    std::vector<char*> argv;
    argv.push_back(programa.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(programa.c_str(), argv.data());
    _exit(127);
  }
}

ProcesoEnCurso::~ProcesoEnCurso() {
  if (vivo()) {
    kill(pid_, SIGKILL);
    esperar();
  }
  std::error_code ec;
  std::filesystem::remove(rutaSalida_, ec);
  std::filesystem::remove(rutaError_, ec);
}

bool ProcesoEnCurso::vivo() {
  if (terminado_) return false;
  // WNOHANG returns 0 while the child runs. When it returns the pid, the child is already reaped
  // and estado_ keeps the status for esperar.
  if (waitpid(pid_, &estado_, WNOHANG) == pid_) terminado_ = true;
  return !terminado_;
}

SalidaProceso ProcesoEnCurso::esperar() {
  if (!terminado_) {
    waitpid(pid_, &estado_, 0);
    terminado_ = true;
  }
  SalidaProceso r;
  r.codigo = WIFEXITED(estado_) ? WEXITSTATUS(estado_) : -1;
  r.salida = leerArchivo(rutaSalida_);
  r.error = leerArchivo(rutaError_);
  return r;
}

void ProcesoEnCurso::senal(int sig) {
  // Once the child is reaped the system may reuse its pid, and a signal could reach another
  // process.
  if (!terminado_) kill(pid_, sig);
}

ServidorMudo::ServidorMudo(const std::string& ip) {
  escucha_ = escucharTcp(ip, 3306);
  if (escucha_ < 0) return;
  hilo_ = std::thread([this] {
    while (!fin_) {
      pollfd p{escucha_, POLLIN, 0};
      // The 50 ms wait bounds how long an idle thread takes to notice fin_.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        clientes_.push_back(c);
        ++aceptadas_;
      }
    }
  });
}

ServidorMudo::~ServidorMudo() {
  fin_ = true;
  // clientes_ has no lock, so the thread must end before the list is walked and escucha_ is
  // closed.
  if (hilo_.joinable()) hilo_.join();
  for (int c : clientes_) close(c);
  if (escucha_ >= 0) close(escucha_);
}

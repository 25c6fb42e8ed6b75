/*
 * Forks a program, collects its stdout and stderr through two pipes and kills it once the deadline
 * passes. The parent watches both pipes with poll, so a child that fills one of them is not left
 * blocked while the parent waits on the other. The loop ends when both pipes reach end of file or
 * time runs out; waitpid then reaps the child and gives the exit code.
 */
#include "ayuda/limite_tiempo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

SalidaLimitada ejecutarConLimite(const std::vector<std::string>& argv, const std::string& cwd,
                                 double segundos, bool (*preparar)()) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int nulo = open("/dev/null", O_RDONLY);
    dup2(nulo, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (preparar && !preparar()) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends: while one stays open, read never sees end
  // of file and the loop could only end at the deadline.
  close(out[1]);
  close(err[1]);
  SalidaLimitada r;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int abiertos = 2;
  char buf[65536];
  while (abiertos > 0) {
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    // The cast truncates to whole milliseconds, so 0.4 ms left already counts as expired.
    if (falta.count() <= 0) {
      // Un proceso colgado no cierra sus salidas: se mata y se deja de leer.
      r.colgado = true;
      kill(pid, SIGKILL);
      break;
    }
    // De a lo más un segundo: un límite enorme (sin límite) no desborda el int de poll.
    if (poll(fds, 2, static_cast<int>(std::min<long long>(falta.count(), 1000))) <= 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so a closed pipe can stay in the array.
        fds[i].fd = -1;
        abiertos--;
      } else {
        (i == 0 ? r.salida.salida : r.salida.error).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int st = 0;
  waitpid(pid, &st, 0);
  r.salida.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

/*
 * Connects over TCP by trying the resolved addresses in order until one answers. The result
 * carries the open descriptor or, in codigo, a getaddrinfo code if the name did not resolve and an
 * errno value otherwise.
 */
#include "db/sonda_tcp.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace {

struct LiberarDireccionesSonda {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

}  // namespace

ConexionTcp conectarTcpConLimite(const std::string& host, unsigned puerto, unsigned segundos) {
  ConexionTcp c;
  addrinfo pista{};
  pista.ai_family = AF_UNSPEC;
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  int r = getaddrinfo(host.c_str(), std::to_string(puerto).c_str(), &pista, &lista);
  if (r != 0) {
    c.codigo = r;
    return c;
  }
  std::unique_ptr<addrinfo, LiberarDireccionesSonda> direcciones(lista);
  int ultimo = ECONNREFUSED;
  for (addrinfo* a = lista; a; a = a->ai_next) {
    // Non-blocking so that connect returns at once and poll sets the limit; the descriptor is
    // handed over still in that mode.
    DescriptorArchivo fd(
        socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!fd.abierto()) {
      ultimo = errno;
      continue;
    }
    if (connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) {
      c.fd = std::move(fd);
      return c;
    }
    if (errno != EINPROGRESS) {
      ultimo = errno;
      continue;
    }
    pollfd p{fd.get(), POLLOUT, 0};
    int listo;
    do {
      // The limit is per address: 5 seconds and three silent addresses can take 15. A signal
      // restarts the full wait.
      listo = poll(&p, 1, static_cast<int>(segundos) * 1000);
    } while (listo < 0 && errno == EINTR);
    if (listo <= 0) {
      ultimo = listo == 0 ? ETIMEDOUT : errno;
      continue;
    }
    // A failed connection also wakes poll, so SO_ERROR tells success from failure.
    int errorSocket = 0;
    socklen_t largo = sizeof errorSocket;
    getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &errorSocket, &largo);
    if (errorSocket == 0) {
      c.fd = std::move(fd);
      return c;
    }
    ultimo = errorSocket;
  }
  c.codigo = ultimo;
  return c;
}

int codigoAlConectarTcp(const std::string& host, unsigned puerto, unsigned segundos) {
  return conectarTcpConLimite(host, puerto, segundos).codigo;
}

// Un intermediario en la red borra del saludo del servidor con TLS la oferta de TLS: los modos que
// exigen TLS cortan sin enviar el usuario ni la respuesta de la clave, también cuando la sonda del
// certificado pasó por una conexión intacta y solo la siguiente viene alterada.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ayuda/base_prueba.h"
#include "db/conexion.h"

namespace {

// Reenvía cada conexión de 127.0.0.1:puerto() a 127.0.0.1:destino, una a la vez; desde la
// conexión número desde (1: la primera) quita CLIENT_SSL del saludo del servidor y guarda lo que
// el cliente envía después.
class Intermediario {
 public:
  Intermediario(unsigned destino, int desde) : destino_(destino), desde_(desde) {
    escucha_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof dir;
    if (bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 ||
        listen(escucha_, 4) != 0 ||
        getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0) {
      throw std::runtime_error("el intermediario no pudo escuchar");
    }
    puerto_ = ntohs(dir.sin_port);
    hilo_ = std::thread([this] { atender(); });
  }
  ~Intermediario() {
    fin_ = true;
    hilo_.join();
    close(escucha_);
  }
  Intermediario(const Intermediario&) = delete;
  Intermediario& operator=(const Intermediario&) = delete;

  unsigned puerto() const { return puerto_; }
  int conexiones() const { return conexiones_; }
  std::string delCliente() {
    std::lock_guard<std::mutex> l(mu_);
    return delCliente_;
  }

 private:
  static bool leer(int fd, unsigned char* p, std::size_t n) {
    while (n > 0) {
      ssize_t r = recv(fd, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }

  void atender() {
    while (!fin_) {
      pollfd p{escucha_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int cliente = accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (cliente < 0) continue;
      int n = ++conexiones_;
      int servidor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in dir{};
      dir.sin_family = AF_INET;
      dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      dir.sin_port = htons(static_cast<uint16_t>(destino_));
      if (connect(servidor, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0) {
        reenviar(cliente, servidor, n >= desde_);
      }
      close(servidor);
      close(cliente);
    }
  }

  void reenviar(int cliente, int servidor, bool alterar) {
    // El saludo: cabecera de 4 bytes y el paquete.
    std::vector<unsigned char> saludo(4);
    if (!leer(servidor, saludo.data(), 4)) return;
    std::size_t largo = saludo[0] | (saludo[1] << 8) | (saludo[2] << 16);
    saludo.resize(4 + largo);
    if (!leer(servidor, saludo.data() + 4, largo)) return;
    if (alterar) {
      // Versión (1), versión del servidor con su nulo, hilo (4), semilla (8), relleno (1): luego
      // la parte baja de las capacidades; CLIENT_SSL es 0x0800.
      std::size_t i = 5;
      while (i < saludo.size() && saludo[i] != 0) i++;
      i += 1 + 4 + 8 + 1;
      saludo.at(i + 1) &= static_cast<unsigned char>(~0x08);
    }
    send(cliente, saludo.data(), saludo.size(), MSG_NOSIGNAL);
    pollfd fds[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
    unsigned char buffer[16384];
    while (!fin_) {
      if (poll(fds, 2, 50) <= 0) continue;
      for (int k = 0; k < 2; k++) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t r = recv(fds[k].fd, buffer, sizeof buffer, 0);
        if (r <= 0) return;
        if (k == 0 && alterar) {
          std::lock_guard<std::mutex> l(mu_);
          delCliente_.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(r));
        }
        send(fds[1 - k].fd, buffer, static_cast<std::size_t>(r), MSG_NOSIGNAL);
      }
    }
  }

  unsigned destino_;
  int desde_;
  int escucha_ = -1;
  unsigned puerto_ = 0;
  std::atomic<bool> fin_{false};
  std::atomic<int> conexiones_{0};
  std::mutex mu_;
  std::string delCliente_;
  std::thread hilo_;
};

}  // namespace

TEST(ConectarDBTls, OfertaDeTlsBorradaEnElCaminoNoRecibeCredenciales) {
  struct Caso {
    const char* nombre;
    ModoTls modo;
    int desde;            // primera conexión alterada (la 1 es la sonda, si el modo la usa)
    bool conectaEnClaro;  // el cliente sigue sin TLS y envía sus credenciales
    const char* error;
  } casos[] = {
      {"requerido, la sonda ya ve el saludo alterado", ModoTls::Requerido, 1, false,
       "error conectando a MySQL: el servidor no ofrece TLS"},
      {"requerido, solo la conexión tras la sonda", ModoTls::Requerido, 2, false,
       "error conectando a MySQL: TLS/SSL error: SSL is required, but the server does not support "
       "it"},
      {"verificar_ca, solo la conexión tras la sonda", ModoTls::VerificarCA, 2, false,
       "error conectando a MySQL: TLS/SSL error: SSL is required, but the server does not support "
       "it"},
      {"verificar_identidad", ModoTls::VerificarIdentidad, 1, false,
       "error conectando a MySQL: TLS/SSL error: SSL is required, but the server does not support "
       "it"},
      // preferido acepta seguir en claro: así se ve que la prueba detecta credenciales enviadas.
      {"preferido sigue en claro", ModoTls::Preferido, 1, true,
       "error conectando a MySQL: Access denied for user"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Intermediario medio(kPuertoConTls, c.desde);
    // El intermediario escucha solo en 127.0.0.1; "localhost" es el nombre del certificado.
    DsnMySQL d{kUsuarioPrueba, kClavePrueba,
               c.modo == ModoTls::VerificarIdentidad ? "localhost" : "127.0.0.1", medio.puerto(),
               kClinicaPrueba};
    d.tls = c.modo;
    d.tlsCA = certificadoPrueba("ca.pem");
    auto r = conectarDB(d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.mensaje().rfind(c.error, 0), 0u) << r.mensaje();
    const std::string enviado = medio.delCliente();
    EXPECT_EQ(enviado.find(kUsuarioPrueba) != std::string::npos, c.conectaEnClaro)
        << enviado.size() << " bytes del cliente";
    if (!c.conectaEnClaro) {
      EXPECT_EQ(enviado, "");
    }
  }
}

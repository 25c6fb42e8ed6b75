/*
 * Probes a MySQL server and returns the SHA-1 fingerprint of its certificate.
 * huellaCertificadoServidor connects with conectarTCP, lets pedirTLS do the plain-text part of the
 * MySQL protocol, and then runs the OpenSSL handshake on the same socket. That order is fixed,
 * since the server speaks first and expects TLS only after the request packet. Each step returns
 * an Error that ends the probe, and the owning objects release the socket and OpenSSL handles on
 * every exit.
 */
#include "db/huella_servidor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "util/descriptor_archivo.h"

namespace {

// This deleter and the next ones let unique_ptr free C handles on each early return.
struct LiberarDirecciones {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
struct LiberarContextoSSL {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct LiberarSSL {
  void operator()(SSL* s) const { SSL_free(s); }
};
struct LiberarX509 {
  void operator()(X509* x) const { X509_free(x); }
};

// Banderas del protocolo MySQL que lleva la petición de TLS.
constexpr std::uint32_t kClaveLarga = 0x1;
constexpr std::uint32_t kProtocolo41 = 0x200;
// Used in both directions: looked for in the server's capabilities and sent back in the request.
constexpr std::uint32_t kClienteSSL = 0x800;
constexpr std::uint32_t kConexionSegura = 0x8000;
// El saludo del servidor es pequeño; uno mayor no es de un servidor MySQL.
constexpr std::size_t kMaxSaludo = 1 << 16;
constexpr unsigned char kUtf8mb4 = 45;

std::string errorSistema(int e) {
  return std::strerror(e);
}

// Último error de OpenSSL de este hilo, o alternativa si no hay; vacía la cola.
std::string errorOpenSSL(const char* alternativa) {
  // ERR_get_error takes the oldest queued entry; clearing the rest keeps it out of a later
  // message.
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return alternativa;
  std::array<char, 256> texto{};
  ERR_error_string_n(e, texto.data(), texto.size());
  return texto.data();
}

// Conecta con un límite de espera y deja el socket bloqueante con límites de lectura y escritura.
Resultado<DescriptorArchivo> conectarTCP(const std::string& host, unsigned puerto,
                                         unsigned segundos) {
  addrinfo pista{};
  pista.ai_family = AF_UNSPEC;
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  int r = getaddrinfo(host.c_str(), std::to_string(puerto).c_str(), &pista, &lista);
  if (r != 0) return Error{"no se pudo resolver " + host + ": " + gai_strerror(r)};
  std::unique_ptr<addrinfo, LiberarDirecciones> direcciones(lista);
  int ultimo = ECONNREFUSED;
  for (addrinfo* a = lista; a; a = a->ai_next) {
    // Non-blocking, so connect returns at once and poll can limit the wait. On each continue the
    // destructor closes this socket before the next address is tried.
    DescriptorArchivo fd(
        socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!fd.abierto()) {
      ultimo = errno;
      continue;
    }
    if (connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        ultimo = errno;
        continue;
      }
      pollfd p{fd.get(), POLLOUT, 0};
      int listo;
      do {
        // The limit applies to each address: with 10 seconds and two unresponsive addresses, the
        // call can take about 20.
        listo = poll(&p, 1, static_cast<int>(segundos) * 1000);
      } while (listo < 0 && errno == EINTR);
      if (listo <= 0) {
        ultimo = listo == 0 ? ETIMEDOUT : errno;
        continue;
      }
      // poll also wakes up when the connection fails, so the real outcome has to be read from
      // SO_ERROR.
      int errorSocket = 0;
      socklen_t largo = sizeof errorSocket;
      getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &errorSocket, &largo);
      if (errorSocket != 0) {
        ultimo = errorSocket;
        continue;
      }
    }
    // Back to blocking mode, so that the limits below govern each recv and send, including those
    // OpenSSL makes.
    int banderas = fcntl(fd.get(), F_GETFL);
    fcntl(fd.get(), F_SETFL, banderas & ~O_NONBLOCK);
    timeval limite{static_cast<time_t>(segundos), 0};
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
    return fd;
  }
  return Error{"no se pudo conectar con " + host + ":" + std::to_string(puerto) + ": " +
               errorSistema(ultimo)};
}

// recv may return less than requested, for example 1 byte and then 3 of a 4-byte header, so it
// repeats until n bytes arrive. An expired limit comes back as a negative result and ends in an
// error.
Estado leerExacto(int fd, unsigned char* destino, std::size_t n) {
  while (n > 0) {
    ssize_t r = recv(fd, destino, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Error{"leyendo el saludo del servidor: " + errorSistema(errno)};
    if (r == 0) return Error{"el servidor cerró la conexión durante el saludo"};
    destino += r;
    n -= static_cast<std::size_t>(r);
  }
  return exito();
}

Estado escribirTodo(int fd, const unsigned char* datos, std::size_t n) {
  while (n > 0) {
    // Without MSG_NOSIGNAL, writing to a connection closed by the server would raise SIGPIPE and
    // could end the process.
    ssize_t r = send(fd, datos, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Error{"pidiendo TLS al servidor: " + errorSistema(errno)};
    datos += r;
    n -= static_cast<std::size_t>(r);
  }
  return exito();
}

// Lee el saludo del servidor y, si ofrece TLS, le envía la petición de TLS del cliente.
Estado pedirTLS(int fd) {
  std::array<unsigned char, 4> cabecera{};
  Estado r = leerExacto(fd, cabecera.data(), cabecera.size());
  if (!r) return r;
  // The length takes three bytes, lowest first, and excludes this header: 4A 00 00 gives 74. The
  // fourth byte is the sequence number.
  std::size_t largo = cabecera[0] | (cabecera[1] << 8) | (cabecera[2] << 16);
  // Rejecting 0 keeps saludo[0] and largo - 1 valid below; the upper limit bounds the allocation,
  // as three bytes could announce almost 16 MB.
  if (largo == 0 || largo > kMaxSaludo) return Error{"el saludo del servidor no es de MySQL"};
  std::vector<unsigned char> saludo(largo);
  r = leerExacto(fd, saludo.data(), largo);
  if (!r) return r;
  if (saludo[0] == 0xFF) {
    // Paquete de error: código de 2 bytes y el mensaje.
    std::string mensaje(saludo.begin() + std::min<std::size_t>(3, largo), saludo.end());
    return Error{"el servidor rechazó la conexión: " + mensaje};
  }
  // Versión del protocolo, versión del servidor con su nulo, hilo (4), semilla (8), relleno (1) y
  // la parte baja de las capacidades (2).
  const unsigned char* nulo =
      static_cast<const unsigned char*>(std::memchr(saludo.data() + 1, 0, largo - 1));
  if (saludo[0] != 10 || !nulo) return Error{"el saludo del servidor no es de MySQL"};
  // With a 6-character version the null is at index 7, so i = 7 + 1 + 4 + 8 + 1 = 21 and the
  // greeting needs at least 23 bytes.
  std::size_t i = static_cast<std::size_t>(nulo - saludo.data()) + 1 + 4 + 8 + 1;
  if (i + 2 > largo) return Error{"el saludo del servidor no es de MySQL"};
  std::uint32_t capacidades = saludo[i] | (saludo[i + 1] << 8);
  // The TLS bit, 0x800, fits in the low 16 bits, so the upper half of the capabilities is not
  // needed.
  if (!(capacidades & kClienteSSL)) return Error{"el servidor no ofrece TLS"};

  std::uint32_t banderas = kClaveLarga | kProtocolo41 | kClienteSSL | kConexionSegura;
  std::uint32_t maxPaquete = 1u << 24;
  // A 4-byte header plus 32 of content: flags (4), maximum packet (4), character set (1) and 23
  // bytes that must stay zero. No user name follows.
  std::array<unsigned char, 4 + 32> peticion{};
  peticion[0] = 32;
  peticion[3] = 1;  // número de secuencia
  for (int b = 0; b < 4; b++) {
    // Lowest byte first: the flags add up to 0x8A01 and travel as 01 8A 00 00.
    peticion[4 + b] = static_cast<unsigned char>(banderas >> (8 * b));
    peticion[8 + b] = static_cast<unsigned char>(maxPaquete >> (8 * b));
  }
  peticion[12] = kUtf8mb4;
  return escribirTodo(fd, peticion.data(), peticion.size());
}

bool esDireccionIP(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Two uppercase digits per byte without separators, so the 20 bytes of a SHA-1 give 40 characters.
std::string hexadecimal(const unsigned char* datos, unsigned n) {
  static const char digitos[] = "0123456789ABCDEF";
  std::string r;
  for (unsigned i = 0; i < n; i++) {
    r += digitos[datos[i] >> 4];
    r += digitos[datos[i] & 0xF];
  }
  return r;
}

}  // namespace

Resultado<std::string> huellaCertificadoServidor(const std::string& host, unsigned puerto,
                                                 unsigned segundos, const std::string& rutaCA) {
  // Clears errors left on this thread by earlier OpenSSL work, which would otherwise show up in
  // this call's messages.
  ERR_clear_error();
  auto conexion = conectarTCP(host, puerto, segundos);
  if (!conexion) return conexion.error();
  // conexion keeps ownership of the socket and is declared before ssl, so it is closed after the
  // SSL object is freed.
  const DescriptorArchivo& fd = conexion.valor();
  Estado pedido = pedirTLS(fd.get());
  if (!pedido) return pedido.error();

  std::unique_ptr<SSL_CTX, LiberarContextoSSL> contexto(SSL_CTX_new(TLS_client_method()));
  if (!contexto) return Error{"TLS: " + errorOpenSSL("no se pudo crear el contexto")};
  SSL_CTX_set_min_proto_version(contexto.get(), TLS1_2_VERSION);
  if (!rutaCA.empty()) {
    if (SSL_CTX_load_verify_locations(contexto.get(), rutaCA.c_str(), nullptr) != 1) {
      return Error{"no se pudo cargar la CA " + rutaCA + ": " + errorOpenSSL("sin certificados")};
    }
    // With this mode a certificate that does not verify makes SSL_connect itself fail.
    SSL_CTX_set_verify(contexto.get(), SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(contexto.get(), SSL_VERIFY_NONE, nullptr);
  }
  std::unique_ptr<SSL, LiberarSSL> ssl(SSL_new(contexto.get()));
  if (!ssl || SSL_set_fd(ssl.get(), fd.get()) != 1) {
    return Error{"TLS: " + errorOpenSSL("no se pudo preparar la conexión")};
  }
  // The server name extension admits host names only, not IP addresses.
  if (!esDireccionIP(host)) SSL_set_tlsext_host_name(ssl.get(), host.c_str());
  if (SSL_connect(ssl.get()) != 1) {
    long verificacion = SSL_get_verify_result(ssl.get());
    // Without a CA the verification result may also be an error, but it did not cause the failure,
    // so only the handshake error is reported.
    if (!rutaCA.empty() && verificacion != X509_V_OK) {
      ERR_clear_error();
      return Error{std::string("el certificado del servidor no verifica con la CA: ") +
                   X509_verify_cert_error_string(verificacion)};
    }
    return Error{"falló el saludo TLS: " + errorOpenSSL("el servidor cortó la conexión")};
  }
  // get1 returns a reference of our own, which must be freed.
  std::unique_ptr<X509, LiberarX509> certificado(SSL_get1_peer_certificate(ssl.get()));
  if (!certificado) return Error{"el servidor no presentó certificado"};
  if (!rutaCA.empty() && SSL_get_verify_result(ssl.get()) != X509_V_OK) {
    return Error{"el certificado del servidor no verifica con la CA"};
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> resumen{};
  unsigned largo = 0;
  if (X509_digest(certificado.get(), EVP_sha1(), resumen.data(), &largo) != 1) {
    return Error{"TLS: " + errorOpenSSL("no se pudo calcular la huella del certificado")};
  }
  ERR_clear_error();
  return hexadecimal(resumen.data(), largo);
}

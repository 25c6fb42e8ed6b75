#include "db/huella_servidor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "db/sonda_tcp.h"
#include "util/descriptor_archivo.h"

namespace {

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
constexpr std::uint32_t kClienteSSL = 0x800;
constexpr std::uint32_t kConexionSegura = 0x8000;
constexpr std::uint32_t kEntradaConMetodo = 0x80000;
constexpr unsigned char kComandoSalir = 0x01;
// Paquetes de entrada que la sonda contesta antes de cerrar.
constexpr int kRondasSonda = 4;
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
  ConexionTcp c = conectarTcpConLimite(host, puerto, segundos);
  if (c.codigo < 0) return Error{"no se pudo resolver " + host + ": " + gai_strerror(c.codigo)};
  if (c.codigo != 0) {
    return Error{"no se pudo conectar con " + host + ":" + std::to_string(puerto) + ": " +
                 errorSistema(c.codigo)};
  }
  int banderas = fcntl(c.fd.get(), F_GETFL);
  fcntl(c.fd.get(), F_SETFL, banderas & ~O_NONBLOCK);
  timeval limite{static_cast<time_t>(segundos), 0};
  setsockopt(c.fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
  setsockopt(c.fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite);
  return std::move(c.fd);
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

// Capacidades que el cliente declara en la petición de TLS y en la respuesta al saludo.
std::uint32_t banderasCliente(std::uint32_t capacidadesServidor) {
  return kClaveLarga | kProtocolo41 | kClienteSSL | kConexionSegura |
         (capacidadesServidor & kEntradaConMetodo);
}

// Cabecera de 4 bytes y la respuesta del cliente al saludo (protocolo 4.1) con las banderas dadas,
// el usuario vacío y, con kEntradaConMetodo, el método; sin usuario es solo la petición de TLS.
std::vector<unsigned char> respuestaAlSaludo(std::uint32_t banderas, unsigned char secuencia,
                                             bool conUsuario) {
  std::vector<unsigned char> p(4 + 32, 0);
  p[3] = secuencia;
  std::uint32_t maxPaquete = 1u << 24;
  for (int b = 0; b < 4; b++) {
    p[4 + b] = static_cast<unsigned char>(banderas >> (8 * b));
    p[8 + b] = static_cast<unsigned char>(maxPaquete >> (8 * b));
  }
  p[12] = kUtf8mb4;
  if (conUsuario) {
    p.push_back(0);  // usuario vacío
    p.push_back(0);  // respuesta de entrada vacía
    if (banderas & kEntradaConMetodo) {
      const char* metodo = "mysql_native_password";
      p.insert(p.end(), metodo, metodo + std::strlen(metodo) + 1);
    }
  }
  std::size_t largo = p.size() - 4;
  for (int b = 0; b < 3; b++) p[b] = static_cast<unsigned char>(largo >> (8 * b));
  return p;
}

// Lee el saludo del servidor y, si ofrece TLS, le envía la petición de TLS del cliente; devuelve
// las capacidades del servidor.
Resultado<std::uint32_t> pedirTLS(int fd) {
  std::array<unsigned char, 4> cabecera{};
  Estado r = leerExacto(fd, cabecera.data(), cabecera.size());
  if (!r) return r.error();
  std::size_t largo = cabecera[0] | (cabecera[1] << 8) | (cabecera[2] << 16);
  if (largo == 0 || largo > kMaxSaludo) return Error{"el saludo del servidor no es de MySQL"};
  std::vector<unsigned char> saludo(largo);
  r = leerExacto(fd, saludo.data(), largo);
  if (!r) return r.error();
  if (saludo[0] == 0xFF) {
    // Paquete de error: código de 2 bytes y el mensaje.
    std::string mensaje(saludo.begin() + std::min<std::size_t>(3, largo), saludo.end());
    return Error{"el servidor rechazó la conexión: " + mensaje};
  }
  // Versión del protocolo, versión del servidor con su nulo, hilo (4), semilla (8), relleno (1) y
  // la parte baja de las capacidades (2); luego juego de caracteres (1), estado (2) y la parte
  // alta (2), que un servidor viejo no envía.
  const unsigned char* nulo =
      static_cast<const unsigned char*>(std::memchr(saludo.data() + 1, 0, largo - 1));
  if (saludo[0] != 10 || !nulo) return Error{"el saludo del servidor no es de MySQL"};
  std::size_t i = static_cast<std::size_t>(nulo - saludo.data()) + 1 + 4 + 8 + 1;
  if (i + 2 > largo) return Error{"el saludo del servidor no es de MySQL"};
  std::uint32_t capacidades = saludo[i] | (saludo[i + 1] << 8);
  if (i + 7 <= largo)
    capacidades |= static_cast<std::uint32_t>(saludo[i + 5] | (saludo[i + 6] << 8)) << 16;
  if (!(capacidades & kClienteSSL)) return Error{"el servidor no ofrece TLS"};
  std::vector<unsigned char> peticion = respuestaAlSaludo(banderasCliente(capacidades), 1, false);
  r = escribirTodo(fd, peticion.data(), peticion.size());
  if (!r) return r.error();
  return capacidades;
}

// Escribe todo por TLS; falso si no se pudo.
bool escribirTLS(SSL* ssl, const std::vector<unsigned char>& datos) {
  return SSL_write(ssl, datos.data(), static_cast<int>(datos.size())) ==
         static_cast<int>(datos.size());
}

bool leerTLS(SSL* ssl, unsigned char* destino, std::size_t n) {
  while (n > 0) {
    int r = SSL_read(ssl, destino, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
    if (r <= 0) return false;
    destino += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Un paquete del servidor por TLS y su número de secuencia; falso si no llegó entero.
bool leerPaqueteTLS(SSL* ssl, std::vector<unsigned char>& paquete, unsigned char& secuencia) {
  std::array<unsigned char, 4> cabecera{};
  if (!leerTLS(ssl, cabecera.data(), cabecera.size())) return false;
  std::size_t largo = cabecera[0] | (cabecera[1] << 8) | (cabecera[2] << 16);
  if (largo > kMaxSaludo) return false;
  secuencia = cabecera[3];
  paquete.resize(largo);
  return leerTLS(ssl, paquete.data(), largo);
}

// Cierra la sonda como una entrada más: sin respuesta al saludo, el servidor contaría un error de
// saludo, y con max_connect_errors bloquearía al host. Entra con el usuario vacío y sin clave (un
// acceso negado no cuenta para el bloqueo), contesta vacío a los cambios de método y, si el
// servidor la deja entrar (una cuenta anónima), sale con COM_QUIT. Tras un error no escribe más
// (el servidor ya cerró). Nada de esto decide la sonda.
void salirSinCredenciales(SSL* ssl, std::uint32_t capacidades) {
  if (!escribirTLS(ssl, respuestaAlSaludo(banderasCliente(capacidades), 2, true))) return;
  std::vector<unsigned char> paquete;
  unsigned char secuencia = 0;
  for (int ronda = 0; ronda < kRondasSonda; ronda++) {
    if (!leerPaqueteTLS(ssl, paquete, secuencia) || paquete.empty()) return;
    if (paquete[0] == 0x00) {
      escribirTLS(ssl, {1, 0, 0, 0, kComandoSalir});
      break;
    }
    // Cambio de método o más datos de entrada: la respuesta vacía no da clave alguna.
    if (paquete[0] != 0xFE && paquete[0] != 0x01) break;
    escribirTLS(ssl, {0, 0, 0, static_cast<unsigned char>(secuencia + 1)});
  }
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
  ERR_clear_error();
  auto conexion = conectarTCP(host, puerto, segundos);
  if (!conexion) return conexion.error();
  const DescriptorArchivo& fd = conexion.valor();
  auto pedido = pedirTLS(fd.get());
  if (!pedido) return pedido.error();

  std::unique_ptr<SSL_CTX, LiberarContextoSSL> contexto(SSL_CTX_new(TLS_client_method()));
  if (!contexto) return Error{"TLS: " + errorOpenSSL("no se pudo crear el contexto")};
  SSL_CTX_set_min_proto_version(contexto.get(), TLS1_2_VERSION);
  if (!rutaCA.empty()) {
    if (SSL_CTX_load_verify_locations(contexto.get(), rutaCA.c_str(), nullptr) != 1) {
      return Error{"no se pudo cargar la CA " + rutaCA + ": " + errorOpenSSL("sin certificados")};
    }
    SSL_CTX_set_verify(contexto.get(), SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_verify(contexto.get(), SSL_VERIFY_NONE, nullptr);
  }
  std::unique_ptr<SSL, LiberarSSL> ssl(SSL_new(contexto.get()));
  if (!ssl || SSL_set_fd(ssl.get(), fd.get()) != 1) {
    return Error{"TLS: " + errorOpenSSL("no se pudo preparar la conexión")};
  }
  if (!esDireccionIP(host)) SSL_set_tlsext_host_name(ssl.get(), host.c_str());
  if (SSL_connect(ssl.get()) != 1) {
    long verificacion = SSL_get_verify_result(ssl.get());
    if (!rutaCA.empty() && verificacion != X509_V_OK) {
      ERR_clear_error();
      return Error{std::string("el certificado del servidor no verifica con la CA: ") +
                   X509_verify_cert_error_string(verificacion)};
    }
    return Error{"falló el saludo TLS: " + errorOpenSSL("el servidor cortó la conexión")};
  }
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
  salirSinCredenciales(ssl.get(), pedido.valor());
  ERR_clear_error();
  return hexadecimal(resumen.data(), largo);
}

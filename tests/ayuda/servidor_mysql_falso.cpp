/*
 * Plays the server side of the MySQL login over TCP, with optional TLS, and records the bytes it
 * reads from clients. One thread accepts connections and runs atender for each in turn: greeting,
 * optional TLS, switch to the configured method, verdict, then an OK per command. Enlace frames
 * the packets and appends what it reads to recibido_ under mu_, which recibido() also takes, so a
 * test may look while the thread runs. The RSA keys and the certificate are made once per process
 * and shared by all servers.
 */
#include "ayuda/servidor_mysql_falso.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ayuda/escucha_tcp.h"

namespace {

using Bytes = std::vector<unsigned char>;

// These deleters let unique_ptr release the OpenSSL objects with their own free functions, also on
// early returns.
struct LiberarClave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct LiberarCertificado {
  void operator()(X509* x) const { X509_free(x); }
};
struct LiberarContexto {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct LiberarSSL {
  void operator()(SSL* s) const { SSL_free(s); }
};
struct LiberarContextoClave {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct LiberarBIO {
  void operator()(BIO* b) const { BIO_free(b); }
};

// Las claves RSA de las pruebas y el certificado autofirmado del servidor, una vez por proceso.
struct Claves {
  std::unique_ptr<EVP_PKEY, LiberarClave> propia, ajena;
  std::unique_ptr<X509, LiberarCertificado> certificado;
};

// The static local is filled on first use, once even if several threads arrive together. The
// certificate holds the public half of propia and is signed with propia too; ajena has no tie to
// it, so its public key is a valid one that doesn't match this server.
const Claves& claves() {
  static const Claves c = [] {
    Claves r;
    r.propia.reset(EVP_RSA_gen(2048));
    r.ajena.reset(EVP_RSA_gen(2048));
    r.certificado.reset(X509_new());
    X509* x = r.certificado.get();
    // The version field counts from zero, so 2 means X.509 version 3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, r.propia.get());
    X509_NAME* nombre = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nombre, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("impostor"), -1, -1, 0);
    X509_set_issuer_name(x, nombre);
    X509_sign(x, r.propia.get(), EVP_sha256());
    return r;
  }();
  return c;
}

std::string pemPublica(EVP_PKEY* k) {
  std::unique_ptr<BIO, LiberarBIO> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PUBKEY(bio.get(), k);
  char* datos = nullptr;
  // datos points into memory owned by the BIO, so the text is copied into the string before the
  // BIO is freed.
  long n = BIO_get_mem_data(bio.get(), &datos);
  return std::string(datos, static_cast<std::size_t>(n));
}

// SHA256(clave) XOR SHA256(SHA256(SHA256(clave)) + semilla), lo que envía caching_sha2_password.
Bytes mezclaSha2(const std::string& clave, const Bytes& semilla) {
  auto sha = [](const Bytes& d) {
    Bytes r(32);
    EVP_Digest(d.data(), d.size(), r.data(), nullptr, EVP_sha256(), nullptr);
    return r;
  };
  Bytes uno = sha(Bytes(clave.begin(), clave.end()));
  // conSemilla starts as the 32-byte double hash and grows to 52 bytes with the 20-byte seed.
  Bytes conSemilla = sha(uno);
  conSemilla.insert(conSemilla.end(), semilla.begin(), semilla.end());
  Bytes tres = sha(conSemilla);
  for (std::size_t i = 0; i < uno.size(); i++) uno[i] ^= tres[i];
  return uno;
}

// El texto que descifra la clave RSA propia, sin la mezcla con la semilla; vacío si no descifra.
Bytes descifrar(const Bytes& cifrado, const Bytes& semilla) {
  std::unique_ptr<EVP_PKEY_CTX, LiberarContextoClave> ctx(
      EVP_PKEY_CTX_new(claves().propia.get(), nullptr));
  // With a null output the first decrypt call only reports how much room is needed. The second one
  // sets largo to the real length, hence the resize afterwards.
  std::size_t largo = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &largo, cifrado.data(), cifrado.size()) != 1) {
    return {};
  }
  Bytes texto(largo);
  if (EVP_PKEY_decrypt(ctx.get(), texto.data(), &largo, cifrado.data(), cifrado.size()) != 1) {
    return {};
  }
  texto.resize(largo);
  // The client XORs the password with the repeated seed before encrypting, and the same XOR undoes
  // it. With a 20-byte seed, text byte 20 uses semilla[0] again.
  for (std::size_t i = 0; i < texto.size(); i++) texto[i] ^= semilla[i % semilla.size()];
  return texto;
}

Bytes deTexto(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Una conexión aceptada: en claro o por TLS, y todo lo que llega queda en guardar.
class Enlace {
 public:
  Enlace(int fd, std::mutex& mu, std::string& guardado) : fd_(fd), mu_(mu), guardado_(guardado) {}

  // Once ssl_ is set, leer and enviar go through TLS on the same socket that carried the plain
  // packets before.
  bool iniciarTLS(SSL_CTX* ctx) {
    ssl_.reset(SSL_new(ctx));
    return ssl_ && SSL_set_fd(ssl_.get(), fd_) == 1 && SSL_accept(ssl_.get()) == 1;
  }
  bool conTLS() const { return ssl_ != nullptr; }

  // A packet starts with a 3-byte little-endian length and a sequence number: the header 05 01 00
  // 03 announces 5 + 256 = 261 bytes with sequence 3. False means that the connection closed,
  // failed or timed out before the packet was complete.
  bool leerPaquete(Bytes& datos, unsigned char& secuencia) {
    std::array<unsigned char, 4> cabecera{};
    if (!leer(cabecera.data(), cabecera.size())) return false;
    std::size_t largo = cabecera[0] | (cabecera[1] << 8) | (cabecera[2] << 16);
    secuencia = cabecera[3];
    datos.resize(largo);
    return leer(datos.data(), largo);
  }

  // The length has only three bytes, so datos must be shorter than 16 MiB. The caller picks the
  // sequence number, which must follow that of the last packet read.
  bool enviar(unsigned char secuencia, const Bytes& datos) {
    Bytes p = {static_cast<unsigned char>(datos.size()),
               static_cast<unsigned char>(datos.size() >> 8),
               static_cast<unsigned char>(datos.size() >> 16), secuencia};
    p.insert(p.end(), datos.begin(), datos.end());
    if (ssl_) return SSL_write(ssl_.get(), p.data(), static_cast<int>(p.size())) > 0;
    // Without MSG_NOSIGNAL, sending to a client that has gone could end the test process with
    // SIGPIPE.
    return send(fd_, p.data(), p.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(p.size());
  }

 private:
  // recv and SSL_read may return less than asked, so the loop goes on until n bytes are in. Each
  // piece is recorded as it arrives, and a packet cut short still leaves its bytes in guardado_.
  bool leer(unsigned char* destino, std::size_t n) {
    while (n > 0) {
      ssize_t r =
          ssl_ ? SSL_read(ssl_.get(), destino, static_cast<int>(n)) : recv(fd_, destino, n, 0);
      if (r <= 0) return false;
      {
        // The lock covers only the append, so a read that is waiting for the client doesn't hold
        // up recibido().
        std::lock_guard<std::mutex> l(mu_);
        guardado_.append(reinterpret_cast<const char*>(destino), static_cast<std::size_t>(r));
      }
      destino += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }

  int fd_;
  std::mutex& mu_;
  std::string& guardado_;
  std::unique_ptr<SSL, LiberarSSL> ssl_;
};

constexpr std::uint32_t kCapacidades =
    0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x40000 | 0x80000;
constexpr std::uint32_t kClienteSSL = 0x800;

// The seed and the capabilities both travel in two parts: seed bytes 0 to 7 and then 8 to 19, the
// low 16 capability bits and later the high 16. With TLS on offer the value is 0xEAA0D, sent as 0D
// AA and then 0E 00; without it the first pair is 0D A2.
Bytes saludo(const Bytes& semilla, bool conTls) {
  std::uint32_t capacidades = kCapacidades | (conTls ? kClienteSSL : 0);
  Bytes g = {10};
  for (char c : std::string("8.0.36-falso")) g.push_back(static_cast<unsigned char>(c));
  g.push_back(0);
  g.insert(g.end(), {7, 0, 0, 0});
  g.insert(g.end(), semilla.begin(), semilla.begin() + 8);
  g.push_back(0);
  g.push_back(static_cast<unsigned char>(capacidades));
  g.push_back(static_cast<unsigned char>(capacidades >> 8));
  g.push_back(45);
  g.insert(g.end(), {2, 0});
  g.push_back(static_cast<unsigned char>(capacidades >> 16));
  g.push_back(static_cast<unsigned char>(capacidades >> 24));
  // 21 counts the 20 seed bytes and the zero that closes them.
  g.push_back(21);
  g.insert(g.end(), 10, 0);
  g.insert(g.end(), semilla.begin() + 8, semilla.end());
  g.push_back(0);
  for (char c : std::string("caching_sha2_password")) g.push_back(static_cast<unsigned char>(c));
  g.push_back(0);
  return g;
}

// 0xFE asks the client to start again with another method. The name ends at its zero byte and the
// data runs to the end of the packet.
Bytes cambioDeMetodo(const std::string& metodo, const Bytes& datos) {
  Bytes p = {0xFE};
  p.insert(p.end(), metodo.begin(), metodo.end());
  p.push_back(0);
  p.insert(p.end(), datos.begin(), datos.end());
  return p;
}

const Bytes kOk = {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};

// 0xFF marks an error packet. Bytes 15 04 are error code 1045 in little-endian order, and the SQL
// state follows the '#'.
Bytes accesoNegado() {
  Bytes p = {0xFF, 0x15, 0x04, '#', '2', '8', '0', '0', '0'};
  for (char c : std::string("Access denied for user 'exportador'@'cliente' (using password: YES)"))
    p.push_back(static_cast<unsigned char>(c));
  return p;
}

}  // namespace

std::string clavePublicaFalsa() {
  return pemPublica(claves().propia.get());
}

std::string clavePublicaAjena() {
  return pemPublica(claves().ajena.get());
}

ServidorMySQLFalso::ServidorMySQLFalso(const std::string& ip, OpcionesServidorFalso opciones)
    : opciones_(std::move(opciones)) {
  claves();  // antes del hilo: generar las claves toma su tiempo
  escucha_ = escucharTcp(ip, 3306);
  if (escucha_ < 0) return;
  hilo_ = std::thread([this] {
    while (!fin_) {
      pollfd p{escucha_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      timeval limite{5, 0};
      // A silent client makes the read fail after 5 seconds, so it can't hold the only thread, or
      // the join in the destructor, forever.
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
      atender(c);
      close(c);
    }
  });
}

ServidorMySQLFalso::~ServidorMySQLFalso() {
  fin_ = true;
  // The join comes before the close so that the thread never polls or accepts on a closed
  // descriptor. It also waits for the connection being served.
  if (hilo_.joinable()) hilo_.join();
  if (escucha_ >= 0) close(escucha_);
}

std::string ServidorMySQLFalso::recibido() {
  std::lock_guard<std::mutex> l(mu_);
  return recibido_;
}

// Serves one connection from greeting to quit; the caller closes the socket. sec holds the number
// of the last packet read, and ++sec gives the answer the next one. A failed read or write simply
// ends the connection.
void ServidorMySQLFalso::atender(int cliente) {
  Enlace enlace(cliente, mu_, recibido_);
  Bytes semilla(20);
  RAND_bytes(semilla.data(), static_cast<int>(semilla.size()));
  // The result lies between 33 and 126: byte 0 becomes 33 and byte 255 becomes 67 + 33 = 100.
  for (auto& b : semilla) b = static_cast<unsigned char>(b % 94 + 33);  // sin nulos
  if (!enlace.enviar(0, saludo(semilla, opciones_.ofreceTls))) return;

  Bytes paquete;
  unsigned char sec = 0;
  if (!enlace.leerPaquete(paquete, sec) || paquete.size() < 4) return;
  // A 32-byte packet with the TLS bit is the short request that precedes the handshake; the full
  // login packet then arrives encrypted. Bit 0x800 falls in the second byte, where it reads as
  // 0x08.
  if (opciones_.ofreceTls && paquete.size() == 32 && (paquete[1] & (kClienteSSL >> 8))) {
    // SSL_new keeps its own reference to the context, so ctx may be released at the end of this
    // block while the connection goes on.
    std::unique_ptr<SSL_CTX, LiberarContexto> ctx(SSL_CTX_new(TLS_server_method()));
    SSL_CTX_use_certificate(ctx.get(), claves().certificado.get());
    SSL_CTX_use_PrivateKey(ctx.get(), claves().propia.get());
    if (!enlace.iniciarTLS(ctx.get())) return;
    if (!enlace.leerPaquete(paquete, sec)) return;
  }

  // Todo método empieza con un cambio de método, con la semilla para los que la usan.
  Bytes conSemilla = semilla;
  // The copy sent to the client has 21 bytes; semilla stays at 20 for the hash and the XOR.
  conSemilla.push_back(0);
  const std::string clave = opciones_.clave;
  const Bytes claveConNulo = [&] {
    Bytes b = deTexto(clave);
    b.push_back(0);
    return b;
  }();
  // La clave llega bien: en claro (dentro de TLS o, mal, sin él) o cifrada con la clave propia.
  auto claveCorrecta = [&](const Bytes& p) {
    if (p == claveConNulo) return true;
    // A block encrypted with the 2048-bit key takes 2048 / 8 = 256 bytes. Inside TLS only the
    // plain form is accepted.
    return !enlace.conTLS() && p.size() == 256 && descifrar(p, semilla) == claveConNulo;
  };
  // pedido is the one-byte request, which differs between the two methods that use it. True leaves
  // the first packet that isn't a request in paquete, normally the password; a client that already
  // has the key never enters the loop.
  auto pedirClave = [&](unsigned char pedido) -> bool {
    // Atiende los pedidos de la clave pública hasta que llega otra cosa en paquete.
    while (paquete.size() == 1 && paquete[0] == pedido) {
      ++pedidosDeClave_;
      Bytes pem = {0x01};
      for (char c : clavePublicaFalsa()) pem.push_back(static_cast<unsigned char>(c));
      if (!enlace.enviar(++sec, pem) || !enlace.leerPaquete(paquete, sec)) return false;
    }
    return true;
  };

  bool entro = false;
  switch (opciones_.metodo) {
    case MetodoFalso::CachingSha2Completa:
    case MetodoFalso::CachingSha2Rapida: {
      if (!enlace.enviar(++sec, cambioDeMetodo("caching_sha2_password", conSemilla)) ||
          !enlace.leerPaquete(paquete, sec)) {
        return;
      }
      // With an empty clave the mix never counts as right, so both caching_sha2_password cases
      // deny entry.
      const bool mezclaBien = !clave.empty() && paquete == mezclaSha2(clave, semilla);
      if (opciones_.metodo == MetodoFalso::CachingSha2Rapida) {
        // 01 03 tells the client that the mix was enough; the OK packet still has to follow, and
        // it is sent after the switch.
        if (mezclaBien && !enlace.enviar(++sec, {0x01, 0x03})) return;
        entro = mezclaBien;
        break;
      }
      if (!mezclaBien) break;
      // 01 04 asks for the whole password even though the mix was right. Without TLS the client
      // may first ask for the public key.
      if (!enlace.enviar(++sec, {0x01, 0x04}) || !enlace.leerPaquete(paquete, sec) ||
          !pedirClave(0x02)) {
        return;
      }
      entro = claveCorrecta(paquete);
      break;
    }
    case MetodoFalso::Sha256:
      if (!enlace.enviar(++sec, cambioDeMetodo("sha256_password", conSemilla)) ||
          !enlace.leerPaquete(paquete, sec) || !pedirClave(0x01)) {
        return;
      }
      entro = claveCorrecta(paquete);
      break;
    case MetodoFalso::ClaveEnClaro:
    case MetodoFalso::Dialogo:
    case MetodoFalso::Ajeno: {
      const char* nombre = opciones_.metodo == MetodoFalso::ClaveEnClaro ? "mysql_clear_password"
                           : opciones_.metodo == MetodoFalso::Dialogo
                               ? "dialog"
                               : "authentication_kerberos_client";
      Bytes datos = opciones_.metodo == MetodoFalso::Dialogo ? deTexto("\x04Password: ") : Bytes{};
      if (!enlace.enviar(++sec, cambioDeMetodo(nombre, datos)) ||
          !enlace.leerPaquete(paquete, sec)) {
        return;
      }
      // The closing zero is optional here: for a clave of 3 characters, both the 3-byte and the
      // 4-byte answer get in.
      entro = paquete == claveConNulo || paquete == deTexto(clave);
      break;
    }
  }
  if (!entro) {
    enlace.enviar(++sec, accesoNegado());
    return;
  }
  // Counted before the OK goes out, so a client that knows it is in has already been counted.
  ++entradas_;
  if (!enlace.enviar(++sec, kOk)) return;
  // Comandos: OK a todos, hasta COM_QUIT.
  while (enlace.leerPaquete(paquete, sec)) {
    if (paquete.empty() || paquete[0] == 0x01) return;
    // Each command brings its own sequence number, which leerPaquete stores in sec: a command
    // numbered 0 is answered with 1.
    if (!enlace.enviar(static_cast<unsigned char>(sec + 1), kOk)) return;
  }
}

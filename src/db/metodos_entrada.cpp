/*
 * Supplies four login methods for the MySQL client and puts them in its plugin registry, so the
 * code here decides how the password leaves the process. instalarMetodosEntrada registers the
 * kMetodos table, and asociarEntrada hangs an EntradaSegura on the connection; both must run
 * before connecting. During the login the client calls the authenticate_user of the method the
 * server asked for. That function talks through vio, finds the settings with entradaDe and writes
 * back there the reason for a refusal and which key was used. The two SHA-2 methods share the seed
 * reading and the sending of the full password, inside TLS or under RSA.
 */
#include "db/metodos_entrada.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Four of these names are the ones in kMetodos. mysql_clear_password and dialog are listed
// although they are refused, so that the request reaches the functions here and ends with their
// own message.
const char* const kMetodosEntradaPermitidos =
    "mysql_native_password,caching_sha2_password,sha256_password,client_ed25519,"
    "auth_gssapi_client,mysql_clear_password,dialog";

// <mysql/client_plugin.h> de Debian 12 incluye ma_compress.h, que el paquete no trae: lo que se
// usa de ella, con la misma disposición.
extern "C" {
struct st_mysql_client_plugin;
st_mysql_client_plugin* mysql_client_register_plugin(MYSQL* mysql, st_mysql_client_plugin* p);
st_mysql_client_plugin* mysql_client_find_plugin(MYSQL* mysql, const char* nombre, int tipo);
}

namespace {

// st_mysql_client_plugin_AUTHENTICATION.
struct MetodoEntrada {
  // The table entries are handed to the client through a cast pointer, so it reads these fields by
  // position. Reordering, removing or resizing one makes it read the wrong data.
  int type;
  unsigned int interface_version;
  const char* name;
  const char* author;
  const char* desc;
  unsigned int version[3];
  const char* license;
  void* mysql_api;
  int (*init)(char*, std::size_t, int, va_list);
  int (*deinit)();
  int (*options)(const char*, const void*);
  // Runs the whole exchange of one login and returns a CR_ code that tells the client how to go
  // on.
  int (*authenticate_user)(MYSQL_PLUGIN_VIO* vio, MYSQL* mysql);
  // Las versiones nuevas del cliente leen además este; nulo: sin huella de la clave.
  int (*hash_password_bin)(MYSQL* mysql, unsigned char* hash, std::size_t* largo);
};
constexpr int kTipoMetodoEntrada = 2;                 // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
constexpr unsigned kVersionInterfazEntrada = 0x0100;  // ..._PLUGIN_INTERFACE_VERSION

struct LiberarBIO {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct LiberarClave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct LiberarContextoClave {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// asociarEntrada and entradaDe must use this same key, or the entry is not found.
constexpr const char* kClaveEntrada = "exportador.entrada";
constexpr std::size_t kLargoSemilla = 20;
using Semilla = std::array<unsigned char, kLargoSemilla>;
using Resumen = std::array<unsigned char, 32>;

// Respuestas del servidor tras la mezcla de caching_sha2_password.
constexpr unsigned char kEntradaRapida = 3;
constexpr unsigned char kEntradaCompleta = 4;
// Lo que el cliente envía para pedir la clave RSA del servidor.
constexpr unsigned char kPedirClaveSha2 = 2;
constexpr unsigned char kPedirClaveSha256 = 1;

// La entrada asociada a m; sin ella, la que no tiene clave ni permite pedirla.
EntradaSegura& entradaDe(MYSQL* m) {
  // Returning a reference to this spare entry lets callers read and write without checking for
  // null. It is cleared on each miss, so an error noted for one connection does not show up in
  // another, and being per thread it needs no lock.
  thread_local EntradaSegura sinEntrada;
  void* p = nullptr;
  if (mysql_get_optionv(m, MARIADB_OPT_USERDATA, const_cast<char*>(kClaveEntrada), &p) != 0 || !p) {
    sinEntrada = EntradaSegura{};
    return sinEntrada;
  }
  return *static_cast<EntradaSegura*>(p);
}

// Anota el rechazo en la entrada y en el error del cliente; termina la entrada.
int rechazar(MYSQL* m, const std::string& mensaje) {
  // The entry keeps the whole message, while the client's buffer below has a fixed size and may
  // cut it short.
  entradaDe(m).error = mensaje;
  m->net.last_errno = CR_AUTH_PLUGIN_ERR;
  // The message goes in as an argument to "%s", so a percent sign inside it is not read as a
  // format.
  std::snprintf(m->net.last_error, sizeof m->net.last_error, "%s", mensaje.c_str());
  std::snprintf(m->net.sqlstate, sizeof m->net.sqlstate, "%s", "HY000");
  return CR_ERROR;
}

// Verdadero solo si la conexión ya va cifrada con TLS (no basta con haberlo pedido).
bool conTls(MYSQL* m) {
  return mysql_get_ssl_cipher(m) != nullptr;
}

std::string claveDe(MYSQL* m) {
  return m->passwd ? m->passwd : "";
}

Resumen sha256(const unsigned char* datos, std::size_t n) {
  Resumen r{};
  EVP_Digest(datos, n, r.data(), nullptr, EVP_sha256(), nullptr);
  return r;
}

// SHA256(clave) XOR SHA256(SHA256(SHA256(clave)) + semilla).
Resumen mezclaSha2(const std::string& clave, const Semilla& semilla) {
  // The server can undo this knowing only SHA256(SHA256(clave)): it computes the same third
  // digest, XORs it away to get SHA256(clave), hashes that once more and compares.
  Resumen uno = sha256(reinterpret_cast<const unsigned char*>(clave.data()), clave.size());
  Resumen dos = sha256(uno.data(), uno.size());
  // 52 bytes: the double digest fills 0 to 31 and the seed 32 to 51. This method needs the digest
  // before the seed.
  std::array<unsigned char, 32 + kLargoSemilla> conSemilla{};
  std::memcpy(conSemilla.data(), dos.data(), dos.size());
  std::memcpy(conSemilla.data() + dos.size(), semilla.data(), semilla.size());
  Resumen tres = sha256(conSemilla.data(), conSemilla.size());
  for (std::size_t i = 0; i < uno.size(); i++) uno[i] ^= tres[i];
  return uno;
}

Resultado<std::unique_ptr<EVP_PKEY, LiberarClave>> leerClavePublica(const std::string& pem) {
  // The BIO reads straight from pem without copying it, so pem must outlive it.
  std::unique_ptr<BIO, LiberarBIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return Error{"memoria insuficiente"};
  std::unique_ptr<EVP_PKEY, LiberarClave> clave(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // Another kind of key, such as an elliptic curve one, parses well but is refused here, because
  // the OAEP padding used later exists only for RSA.
  if (!clave || EVP_PKEY_get_base_id(clave.get()) != EVP_PKEY_RSA) {
    return Error{"no es una clave pública RSA en PEM"};
  }
  return clave;
}

// La clave con su nulo, mezclada con la semilla y cifrada con RSA-OAEP, como la espera el servidor.
Resultado<std::vector<unsigned char>> cifrarClave(const std::string& pem, const std::string& clave,
                                                  const Semilla& semilla) {
  auto publica = leerClavePublica(pem);
  if (!publica) return publica.error();
  std::vector<unsigned char> texto(clave.begin(), clave.end());
  texto.push_back(0);
  // The nul was added first, so it is masked too. The seed repeats every 20 bytes: "abc" uses
  // bytes 0 to 3, and in a longer password byte 20 is mixed with semilla[0] again.
  for (std::size_t i = 0; i < texto.size(); i++) texto[i] ^= semilla[i % semilla.size()];
  std::unique_ptr<EVP_PKEY_CTX, LiberarContextoClave> ctx(
      EVP_PKEY_CTX_new(publica.valor().get(), nullptr));
  std::size_t largo = 0;
  // The padding must be set after the init and before asking for the size. The call with a null
  // output encrypts nothing and only leaves in largo the room needed.
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &largo, texto.data(), texto.size()) != 1) {
    return Error{"no se pudo cifrar la clave con la clave pública del servidor"};
  }
  std::vector<unsigned char> cifrada(largo);
  // OAEP takes 42 bytes with its default SHA-1, so a 2048-bit key (256 bytes) holds 214: a
  // password of 213 bytes plus its nul.
  if (EVP_PKEY_encrypt(ctx.get(), cifrada.data(), &largo, texto.data(), texto.size()) != 1) {
    return Error{
        "no se pudo cifrar la clave con la clave pública del servidor (¿es demasiado larga?)"};
  }
  cifrada.resize(largo);
  return cifrada;
}

// La semilla del servidor (20 bytes, a veces con un nulo al final); -1 si no llegó.
int leerSemilla(MYSQL_PLUGIN_VIO* vio, MYSQL* m, Semilla& semilla) {
  unsigned char* paquete = nullptr;
  int n = vio->read_packet(vio, &paquete);
  if (n < 0) return -1;
  // n is already known not to be negative, so the cast cannot turn an error into a huge length. 19
  // bytes are refused; with 21, the last one is left out of the copy.
  if (static_cast<std::size_t>(n) < kLargoSemilla) {
    rechazar(m, "el servidor envió una semilla de entrada incompleta");
    return -1;
  }
  std::memcpy(semilla.data(), paquete, kLargoSemilla);
  return 0;
}

// Envía la clave sin TLS: cifrada con la clave configurada, o con la que se pide al servidor si se
// permite; si no, rechaza sin enviar nada.
int enviarClaveCifrada(MYSQL_PLUGIN_VIO* vio, MYSQL* m, const char* metodo, unsigned char pedir,
                       const Semilla& semilla) {
  EntradaSegura& entrada = entradaDe(m);
  // Works on a copy, so that entrada.clavePublicaPem stays empty when the key comes from the
  // server. The error prefix and the output flag below rely on that.
  std::string pem = entrada.clavePublicaPem;
  if (pem.empty()) {
    if (!entrada.pedirClavePublica) {
      return rechazar(m,
                      std::string("sin TLS, ") + metodo +
                          " necesita la clave pública RSA del servidor para enviar la clave: "
                          "configure db.clave_publica_servidor (o db.pedir_clave_publica_servidor "
                          "para pedírsela al servidor, sin poder verificarla); la clave no se "
                          "envió");
    }
    // The request is a single byte whose value depends on the method, hence the parameter. The
    // whole reply is taken as the PEM, and cifrarClave rejects it if it does not parse.
    if (vio->write_packet(vio, &pedir, 1)) return CR_ERROR;
    unsigned char* paquete = nullptr;
    int n = vio->read_packet(vio, &paquete);
    if (n < 0) return CR_ERROR;
    pem.assign(reinterpret_cast<const char*>(paquete), static_cast<std::size_t>(n));
  }
  auto cifrada = cifrarClave(pem, claveDe(m), semilla);
  if (!cifrada) {
    return rechazar(m, (entrada.clavePublicaPem.empty() ? "la clave pública que envió el servidor "
                                                        : "db.clave_publica_servidor ") +
                           cifrada.mensaje());
  }
  entrada.cifradaConClaveConfigurada = !entrada.clavePublicaPem.empty();
  const auto& datos = cifrada.valor();
  return vio->write_packet(vio, datos.data(), static_cast<int>(datos.size())) ? CR_ERROR : CR_OK;
}

// La clave en claro con su nulo: solo dentro de TLS.
int enviarClaveEnTls(MYSQL_PLUGIN_VIO* vio, MYSQL* m) {
  // Does not check for TLS itself: callers must have seen conTls return true. The + 1 sends the
  // nul, so "abc" travels as 4 bytes and an empty password as 1.
  const std::string clave = claveDe(m);
  return vio->write_packet(vio, reinterpret_cast<const unsigned char*>(clave.c_str()),
                           static_cast<int>(clave.size() + 1))
             ? CR_ERROR
             : CR_OK;
}

int entrarSha2(MYSQL_PLUGIN_VIO* vio, MYSQL* m) {
  Semilla semilla{};
  if (leerSemilla(vio, m, semilla) != 0) return CR_ERROR;
  const std::string clave = claveDe(m);
  // An empty password is announced with an empty packet; there is no digest to send and no reply
  // to read here.
  if (clave.empty()) return vio->write_packet(vio, nullptr, 0) ? CR_ERROR : CR_OK;
  Resumen mezcla = mezclaSha2(clave, semilla);
  if (vio->write_packet(vio, mezcla.data(), static_cast<int>(mezcla.size()))) return CR_ERROR;
  unsigned char* paquete = nullptr;
  int n = vio->read_packet(vio, &paquete);
  if (n < 0) return CR_ERROR;
  // CR_OK leaves the server's closing packet for the client to read.
  if (n == 1 && paquete[0] == kEntradaRapida) return CR_OK;
  // A length other than 1 settles the condition before paquete[0] is read, which covers an empty
  // packet. In the branch below the closing packet has already been consumed, and
  // CR_OK_HANDSHAKE_COMPLETE tells the client so.
  if (n != 1 || paquete[0] != kEntradaCompleta) {
    // OK o cambio de método: los atiende el cliente.
    if (n > 0 && (paquete[0] == 0x00 || paquete[0] == 0xFE)) return CR_OK_HANDSHAKE_COMPLETE;
    return rechazar(m, "respuesta inesperada del servidor en caching_sha2_password");
  }
  if (conTls(m)) return enviarClaveEnTls(vio, m);
  return enviarClaveCifrada(vio, m, "caching_sha2_password", kPedirClaveSha2, semilla);
}

// Unlike entrarSha2 there is no digest round: the password itself is sent on each login, so
// without TLS a non-empty one needs the RSA key each time.
int entrarSha256(MYSQL_PLUGIN_VIO* vio, MYSQL* m) {
  Semilla semilla{};
  if (leerSemilla(vio, m, semilla) != 0) return CR_ERROR;
  if (conTls(m)) return enviarClaveEnTls(vio, m);
  // An empty password goes as a lone nul, so this login works even with no RSA key configured or
  // allowed.
  if (claveDe(m).empty()) {
    const unsigned char nulo = 0;
    return vio->write_packet(vio, &nulo, 1) ? CR_ERROR : CR_OK;
  }
  return enviarClaveCifrada(vio, m, "sha256_password", kPedirClaveSha256, semilla);
}

// vio goes unused: nothing is read or sent before refusing.
int rechazarClaroSimple(MYSQL_PLUGIN_VIO*, MYSQL* m) {
  return rechazar(m,
                  "el servidor pidió el método de entrada mysql_clear_password, que envía la "
                  "clave sin cifrar: no se permite");
}

int rechazarDialogo(MYSQL_PLUGIN_VIO*, MYSQL* m) {
  return rechazar(m,
                  "el servidor pidió el método de entrada dialog, que envía la clave sin cifrar: "
                  "no se permite");
}

MetodoEntrada metodo(const char* nombre, const char* descripcion,
                     int (*entrar)(MYSQL_PLUGIN_VIO*, MYSQL*)) {
  // Zeroed first, so init, deinit, options and hash_password_bin stay null. nombre and descripcion
  // are kept as pointers and must outlive the entry; the table passes literals.
  MetodoEntrada p{};
  p.type = kTipoMetodoEntrada;
  p.interface_version = kVersionInterfazEntrada;
  p.name = nombre;
  p.author = "exportador";
  p.desc = descripcion;
  p.version[0] = 1;
  p.license = "GPL";
  p.authenticate_user = entrar;
  return p;
}

// Viven lo que el proceso: el cliente guarda sus direcciones.
MetodoEntrada kMetodos[] = {
    metodo("caching_sha2_password", "sin TLS, la clave va solo cifrada con RSA", entrarSha2),
    metodo("sha256_password", "sin TLS, la clave va solo cifrada con RSA", entrarSha256),
    metodo("mysql_clear_password", "rechazado: la clave iría en claro", rechazarClaroSimple),
    metodo("dialog", "rechazado: la clave iría en claro", rechazarDialogo),
};

}  // namespace

Estado instalarMetodosEntrada(MYSQL* m) {
  // The static runs the lambda once, even with several threads arriving together, and keeps its
  // result. A failure is therefore final: later calls return it whatever their m.
  static const Estado instalado = [m]() -> Estado {
    for (auto& p : kMetodos) {
      mysql_client_register_plugin(m, reinterpret_cast<st_mysql_client_plugin*>(&p));
      // Comparing addresses, not names, is what reveals a method of the same name that was loaded
      // earlier.
      auto* hallado = mysql_client_find_plugin(m, p.name, kTipoMetodoEntrada);
      if (hallado != reinterpret_cast<st_mysql_client_plugin*>(&p)) {
        return Error{std::string("no se pudo instalar el método de entrada propio ") + p.name};
      }
    }
    return exito();
  }();
  return instalado;
}

void asociarEntrada(MYSQL* m, EntradaSegura* entrada) {
  // entradaDe casts this pointer back without a check, so it must point to an EntradaSegura.
  mysql_optionsv(m, MARIADB_OPT_USERDATA, const_cast<char*>(kClaveEntrada),
                 static_cast<void*>(entrada));
}

Estado revisarClavePublica(const std::string& pem) {
  // Uses the same reader as cifrarClave, so both accept the same keys.
  auto clave = leerClavePublica(pem);
  if (!clave) return clave.error();
  return exito();
}

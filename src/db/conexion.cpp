#include "db/conexion.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>

#include "db/error_conexion.h"
#include "db/huella_servidor.h"
#include "db/metodos_entrada.h"
#include "db/sonda_tcp.h"
#include "util/archivos.h"

void CerrarMySQL::operator()(MYSQL* m) const {
  mysql_close(m);
}

void CerrarSentencia::operator()(MYSQL_STMT* s) const {
  mysql_stmt_close(s);
}

namespace {

bool tieneNulo(std::string_view s) {
  return s.find('\0') != std::string_view::npos;
}

// Ruta para el cliente: nullptr cuando no se usa.
const char* rutaOpcional(const std::string& ruta, bool usar) {
  return usar && !ruta.empty() ? ruta.c_str() : nullptr;
}

bool exigeTls(ModoTls modo) {
  return modo == ModoTls::Requerido || modo == ModoTls::VerificarCA ||
         modo == ModoTls::VerificarIdentidad;
}

// Cada opción de cifrado del cliente, explícita: ninguna queda a los valores por omisión de su
// versión (Connector/C 3.4 verifica por omisión, 3.3 no). huella fija el certificado del servidor.
//   desactivado: sin TLS.
//   preferido: TLS si el servidor lo ofrece, sin CA ni verificación; si no, TCP en claro.
//   requerido, verificar_ca: la huella que dio la sonda (la de verificar_ca, ya verificada contra
//     la CA); con huella el cliente rechaza a un servidor sin TLS antes de enviar credenciales.
//   verificar_identidad: CA y verificación del cliente (cadena y nombre del host).
void opcionesTls(MYSQL* m, const DsnMySQL& dsn, const std::string& huella) {
  const bool usar = dsn.tls != ModoTls::Desactivado;
  const bool conCA = dsn.tls == ModoTls::VerificarCA || dsn.tls == ModoTls::VerificarIdentidad;
  my_bool forzar = usar;
  my_bool verificarServidor = dsn.tls == ModoTls::VerificarIdentidad;
  mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &forzar);
  mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verificarServidor);
  mysql_optionsv(m, MYSQL_OPT_SSL_CA, rutaOpcional(dsn.tlsCA, conCA));
  mysql_optionsv(m, MYSQL_OPT_SSL_CAPATH, nullptr);
  mysql_optionsv(m, MYSQL_OPT_SSL_CERT, rutaOpcional(dsn.tlsCertificado, usar));
  mysql_optionsv(m, MYSQL_OPT_SSL_KEY, rutaOpcional(dsn.tlsClave, usar));
  mysql_optionsv(m, MYSQL_OPT_SSL_CIPHER, nullptr);
  mysql_optionsv(m, MYSQL_OPT_SSL_CRL, nullptr);
  mysql_optionsv(m, MYSQL_OPT_SSL_CRLPATH, nullptr);
  mysql_optionsv(m, MARIADB_OPT_TLS_PASSPHRASE, nullptr);
  mysql_optionsv(m, MYSQL_OPT_TLS_VERSION, "TLSv1.2,TLSv1.3");
  // Las dos opciones de huella activan TLS con solo tocarlas (aun con nullptr, en 3.3): solo se
  // tocan cuando hay huella, y sin ella el manejador recién creado no tiene ninguna.
  if (!huella.empty()) mysql_optionsv(m, MARIADB_OPT_TLS_PEER_FP, huella.c_str());
}

// Los métodos de entrada: la primera respuesta siempre con mysql_native_password (los de SHA-2
// llegan después, con el TLS ya decidido), solo los de la lista, y caching_sha2_password y
// sha256_password los propios, que leen la clave pública de entrada (no la de la biblioteca).
void opcionesEntrada(MYSQL* m, EntradaSegura* entrada) {
  mysql_optionsv(m, MYSQL_DEFAULT_AUTH, "mysql_native_password");
  mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, kMetodosEntradaPermitidos);
  mysql_optionsv(m, MYSQL_SERVER_PUBLIC_KEY, nullptr);
  asociarEntrada(m, entrada);
}

// El error de una conexión que no se abrió, con los rechazos propios y lo que el texto del
// cliente no dice.
std::string errorDeEntrada(MYSQL* m, const EntradaSegura& entrada) {
  if (!entrada.error.empty()) return entrada.error;
  // El texto del cliente nombra al método con bytes de otro paquete.
  if (mysql_errno(m) == CR_PLUGIN_NOT_ALLOWED) {
    return "el servidor pidió un método de entrada que no se permite (se permiten "
           "mysql_native_password, caching_sha2_password, sha256_password, client_ed25519 y "
           "auth_gssapi_client)";
  }
  std::string mensaje = mysql_error(m);
  if (mysql_errno(m) == ER_ACCESS_DENIED_ERROR && entrada.cifradaConClaveConfigurada) {
    mensaje +=
        " (la clave se envió cifrada con db.clave_publica_servidor: si esa no es la clave pública "
        "del servidor, el servidor la rechaza así)";
  }
  return mensaje;
}

// Si errorDeEntrada da el texto del cliente, no uno propio.
bool esTextoDelCliente(MYSQL* m, const EntradaSegura& entrada) {
  return entrada.error.empty() && mysql_errno(m) != CR_PLUGIN_NOT_ALLOWED;
}

// Con un límite para conectar, el cliente informa EINPROGRESS sea cual sea la causa: vencido el
// límite es ETIMEDOUT; antes, un intento propio corto dice cuál fue (rechazo, sin ruta).
std::optional<int> causaReal(const std::string& texto, const DsnMySQL& dsn,
                             std::chrono::steady_clock::duration tardo) {
  if (codigoDelTextoCliente(texto) != EINPROGRESS) return std::nullopt;
  if (dsn.segundosConexion > 0 && tardo >= std::chrono::seconds(dsn.segundosConexion))
    return ETIMEDOUT;
  int codigo = codigoAlConectarTcp(dsn.host, dsn.puerto, 1);
  if (codigo == 0) return std::nullopt;
  return codigo;
}

}  // namespace

Resultado<ConexionDB> conectarDB(const DsnMySQL& dsn, Lectura lectura) {
  for (const std::string* s : {&dsn.usuario, &dsn.password, &dsn.host, &dsn.base, &dsn.tlsCA,
                               &dsn.tlsCertificado, &dsn.tlsClave, &dsn.clavePublicaServidor}) {
    if (tieneNulo(*s)) return Error{"la descripción de la conexión contiene un byte nulo"};
  }
  // La clave pública se lee y se revisa antes de conectar: una que no sirve no se descubre a
  // mitad de la entrada.
  auto entrada = std::make_unique<EntradaSegura>();
  entrada->pedirClavePublica = dsn.pedirClavePublica;
  if (!dsn.clavePublicaServidor.empty()) {
    auto clave = leerArchivoCompleto(dsn.clavePublicaServidor);
    if (!clave) {
      return Error{"error conectando a MySQL: no se pudo leer la clave pública del servidor: " +
                   clave.mensaje()};
    }
    Estado revisada = revisarClavePublica(clave.valor());
    if (!revisada) {
      return Error{"error conectando a MySQL: db.clave_publica_servidor " + revisada.mensaje()};
    }
    entrada->clavePublicaPem = std::move(clave).valor();
  }
  // requerido y verificar_ca: una sonda sin credenciales conoce (y en verificar_ca verifica) el
  // certificado antes; la conexión de verdad solo acepta ese certificado.
  std::string huella;
  if (dsn.tls == ModoTls::Requerido || dsn.tls == ModoTls::VerificarCA) {
    auto h = huellaCertificadoServidor(dsn.host, dsn.puerto, dsn.segundosConexion,
                                       dsn.tls == ModoTls::VerificarCA ? dsn.tlsCA : std::string());
    if (!h) return Error{"error conectando a MySQL: " + h.mensaje()};
    huella = std::move(h).valor();
  }
  ConexionDB c;
  c.entrada = std::move(entrada);
  c.mysql.reset(mysql_init(nullptr));
  if (!c.mysql) return Error{"mysql_init: memoria insuficiente"};
  MYSQL* m = c.mysql.get();
  Estado metodos = instalarMetodosEntrada(m);
  if (!metodos) return Error{"error conectando a MySQL: " + metodos.mensaje()};
  unsigned protocolo = MYSQL_PROTOCOL_TCP;
  // Sin archivos de opciones: solo lo que dice la descripción.
  mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocolo);
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // Las listas de GROUP_CONCAT pueden ser tan largas como un paquete.
  mysql_optionsv(m, MYSQL_INIT_COMMAND, "SET SESSION group_concat_max_len = @@max_allowed_packet");
  if (lectura == Lectura::Instantanea) {
    // Todo lo que se lea sale del mismo momento, aunque la clínica siga trabajando.
    mysql_optionsv(m, MYSQL_INIT_COMMAND,
                   "SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    mysql_optionsv(m, MYSQL_INIT_COMMAND, "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
  }
  // Un servidor que deja de responder termina en error, no en una espera sin fin.
  unsigned segConexion = dsn.segundosConexion, segRed = kSegundosLecturaEscritura;
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &segConexion);
  mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &segRed);
  mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &segRed);
  opcionesTls(m, dsn, huella);
  opcionesEntrada(m, c.entrada.get());
  const auto inicio = std::chrono::steady_clock::now();
  if (!mysql_real_connect(m, dsn.host.c_str(), dsn.usuario.c_str(), dsn.password.c_str(),
                          dsn.base.c_str(), dsn.puerto, nullptr, 0)) {
    std::string texto = errorDeEntrada(m, *c.entrada);
    // Los rechazos propios ya dicen qué pasó; al texto del cliente se le añade el servidor.
    if (esTextoDelCliente(m, *c.entrada)) {
      texto = errorConexionConServidor(
          texto, dsn.host, dsn.puerto,
          causaReal(texto, dsn, std::chrono::steady_clock::now() - inicio));
    }
    return Error{"error conectando a MySQL: " + texto};
  }
  if (mysql_ping(m) != 0) {
    return Error{"error conectando a MySQL: " +
                 errorConexionConServidor(mysql_error(m), dsn.host, dsn.puerto)};
  }
  // Defensa adicional: un modo que exige TLS nunca sigue con una conexión en claro.
  if (exigeTls(dsn.tls) && !mysql_get_ssl_cipher(m)) {
    return Error{"error conectando a MySQL: la conexión no quedó cifrada"};
  }
  return c;
}

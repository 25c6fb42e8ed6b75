// Modos de TLS contra un servidor con TLS (y require_secure_transport) y uno sin TLS: qué
// conexiones se abren, cifradas o no, y qué fallas da cada modo antes de dar credenciales.
#include <gtest/gtest.h>
#include <mysql.h>

#include "ayuda/base_prueba.h"
#include "db/cifrado_sesion.h"
#include "db/conexion.h"
#include "db/ejecutor.h"

namespace {

// The possible outcomes of a case: connected with encryption, connected without it, or refused.
enum class Espera { Cifrada, EnClaro, Falla };

// Describes one connection attempt and its result. An empty CA or certificate leaves that option
// unset, and `error` is read only when a failure is expected.
struct Caso {
  const char* nombre;
  unsigned puerto;
  const char* host;
  ModoTls modo;
  const char* ca;  // archivo de certs/ o ""
  const char* usuario;
  const char* certificado;  // prefijo de certs/<x>.pem y <x>.key, o ""
  Espera espera;
  const char* error;  // prefijo del error cuando falla
};

// Builds the description for a case. A file option is filled in only when its text is not empty,
// and the certificate and key share a prefix: "cliente" gives cliente.pem and cliente.key.
DsnMySQL dsnDe(const Caso& c) {
  DsnMySQL d{c.usuario, kClavePrueba, c.host, c.puerto, kClinicaPrueba};
  d.tls = c.modo;
  if (*c.ca) d.tlsCA = certificadoPrueba(c.ca);
  if (*c.certificado) {
    d.tlsCertificado = certificadoPrueba(std::string(c.certificado) + ".pem");
    d.tlsClave = certificadoPrueba(std::string(c.certificado) + ".key");
  }
  return d;
}

const char* const kX509 = kUsuarioX509;
const char* const kUsuario = kUsuarioPrueba;
// Stops before the account name, so the same prefix serves both accounts.
const char* const kNegado = "error conectando a MySQL: Access denied for user";
const char* const kSinTls = "error conectando a MySQL: el servidor no ofrece TLS";
// The prefix of TLS errors raised by the client library. The cases expect it for
// verificar_identidad, where a foreign CA and a wrong host both give it; verificar_ca expects the
// message that names the CA.
const char* const kClienteTls = "error conectando a MySQL: TLS/SSL error: ";
const char* const kCAAjena =
    "error conectando a MySQL: el certificado del servidor no verifica con la CA";

// El certificado del servidor nombra solo a "localhost": por 127.0.0.1 es de otro host.
const Caso kCasos[] = {
    // Servidor con TLS.
    {"desactivado: el servidor exige TLS", kPuertoConTls, "127.0.0.1", ModoTls::Desactivado, "",
     kUsuario, "", Espera::Falla, kNegado},
    {"preferido usa el TLS ofrecido", kPuertoConTls, "127.0.0.1", ModoTls::Preferido, "", kUsuario,
     "", Espera::Cifrada, ""},
    {"requerido", kPuertoConTls, "127.0.0.1", ModoTls::Requerido, "", kUsuario, "", Espera::Cifrada,
     ""},
    {"requerido no mira la CA", kPuertoConTls, "127.0.0.1", ModoTls::Requerido, "ajena.pem",
     kUsuario, "", Espera::Cifrada, ""},
    {"verificar_ca no mira el host", kPuertoConTls, "127.0.0.1", ModoTls::VerificarCA, "ca.pem",
     kUsuario, "", Espera::Cifrada, ""},
    {"verificar_ca con CA ajena", kPuertoConTls, "localhost", ModoTls::VerificarCA, "ajena.pem",
     kUsuario, "", Espera::Falla, kCAAjena},
    {"verificar_identidad", kPuertoConTls, "localhost", ModoTls::VerificarIdentidad, "ca.pem",
     kUsuario, "", Espera::Cifrada, ""},
    {"verificar_identidad con certificado de otro host", kPuertoConTls, "127.0.0.1",
     ModoTls::VerificarIdentidad, "ca.pem", kUsuario, "", Espera::Falla, kClienteTls},
    {"verificar_identidad con CA ajena", kPuertoConTls, "localhost", ModoTls::VerificarIdentidad,
     "ajena.pem", kUsuario, "", Espera::Falla, kClienteTls},
    // Cuenta REQUIRE X509.
    {"X509 sin certificado de cliente", kPuertoConTls, "127.0.0.1", ModoTls::Requerido, "", kX509,
     "", Espera::Falla, kNegado},
    {"X509 con certificado de cliente", kPuertoConTls, "127.0.0.1", ModoTls::Requerido, "", kX509,
     "cliente", Espera::Cifrada, ""},
    {"X509 con certificado y preferido", kPuertoConTls, "127.0.0.1", ModoTls::Preferido, "", kX509,
     "cliente", Espera::Cifrada, ""},
    {"X509 con certificado y verificar_identidad", kPuertoConTls, "localhost",
     ModoTls::VerificarIdentidad, "ca.pem", kX509, "cliente", Espera::Cifrada, ""},
    {"X509 con certificado de otra CA", kPuertoConTls, "127.0.0.1", ModoTls::Requerido, "", kX509,
     "cliente_ajeno", Espera::Falla, "error conectando a MySQL: "},
    {"X509 desactivado no envía el certificado", kPuertoConTls, "127.0.0.1", ModoTls::Desactivado,
     "", kX509, "cliente", Espera::Falla, kNegado},
    // Servidor sin TLS.
    {"sin TLS: desactivado", kPuertoSinTls, "127.0.0.1", ModoTls::Desactivado, "", kUsuario, "",
     Espera::EnClaro, ""},
    {"sin TLS: preferido sigue en claro", kPuertoSinTls, "127.0.0.1", ModoTls::Preferido, "",
     kUsuario, "", Espera::EnClaro, ""},
    {"sin TLS: requerido", kPuertoSinTls, "127.0.0.1", ModoTls::Requerido, "", kUsuario, "",
     Espera::Falla, kSinTls},
    {"sin TLS: verificar_ca", kPuertoSinTls, "localhost", ModoTls::VerificarCA, "ca.pem", kUsuario,
     "", Espera::Falla, kSinTls},
    {"sin TLS: verificar_identidad", kPuertoSinTls, "localhost", ModoTls::VerificarIdentidad,
     "ca.pem", kUsuario, "", Espera::Falla,
     "error conectando a MySQL: TLS/SSL error: SSL is required, but the server does not support "
     "it"},
};

// La celda "v" de la primera fila de sql.
std::string textoCelda(ConexionDB& db, const std::string& sql) {
  // A failed query comes back as its message in parentheses instead of stopping the test, so the
  // comparison in the caller fails and prints the reason.
  auto r = ejecutarQueryResultado(db, sql);
  if (!r || r.valor().rows.empty()) return "(" + r.mensaje() + ")";
  return celdaDe(r.valor().rows[0], "v");
}

}  // namespace

TEST(ConectarDBTls, CadaModoContraServidorConYSinTls) {
  for (const Caso& c : kCasos) {
    // Adds the case name to failures inside the loop, which would otherwise point to the same
    // lines for every row.
    SCOPED_TRACE(c.nombre);
    auto r = conectarDB(dsnDe(c));
    if (c.espera == Espera::Falla) {
      // An ASSERT ends the whole test, so the remaining cases do not run after an unexpected
      // connection.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.mensaje().rfind(c.error, 0), 0u) << r.mensaje();
      continue;
    }
    ASSERT_TRUE(r) << r.mensaje();
    // The connection is still owned by `r`, so this reference is valid only within the current
    // iteration.
    ConexionDB& db = r.valor();
    // La cuenta es la pedida y la base es la de la descripción.
    EXPECT_EQ(textoCelda(db, "SELECT CURRENT_USER() AS v"), std::string(c.usuario) + "@%");
    EXPECT_EQ(textoCelda(db, "SELECT DATABASE() AS v"), kClinicaPrueba);
    // Lo que dice la sesión del servidor coincide con lo que ve el cliente.
    const char* cifradoCliente = mysql_get_ssl_cipher(db.mysql.get());
    auto sesion = cifradoDeLaSesion(db);
    ASSERT_TRUE(sesion) << sesion.mensaje();
    // Both sides have to agree: no cipher in the client and "ninguno" in the session. This is what
    // tells preferido in clear text apart from preferido with encryption, since both connect.
    if (c.espera == Espera::EnClaro) {
      EXPECT_EQ(cifradoCliente, nullptr);
      EXPECT_EQ(sesion.valor(), "ninguno");
      continue;
    }
    // Has to stop the test rather than just record a failure, because the pointer is appended to a
    // string below and null would be undefined behaviour.
    ASSERT_NE(cifradoCliente, nullptr);
    const char* version = nullptr;
    // The version is written through the last argument and zero means success. The pointer starts
    // as null so that the next check can detect a call that left it unset.
    ASSERT_EQ(mariadb_get_infov(db.mysql.get(), MARIADB_CONNECTION_TLS_VERSION, &version), 0);
    ASSERT_NE(version, nullptr);
    // The session text is the protocol version, a comma and the cipher, for example "TLSv1.3,
    // TLS_AES_256_GCM_SHA384".
    EXPECT_EQ(sesion.valor(), std::string(version) + ", " + cifradoCliente);
    // Accepts TLS 1.x without fixing which one, since that depends on what the client and server
    // negotiate.
    EXPECT_EQ(std::string(version).rfind("TLSv1.", 0), 0u) << version;
  }
}

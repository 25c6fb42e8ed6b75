// La entrada a servidores que imitan a MySQL 8 (sin TLS, o un impostor con su propio certificado)
// y guardan lo que reciben: la clave nunca sale en claro fuera de TLS, la clave pública del
// servidor solo se pide si se permite, y los métodos que envían la clave en claro se rechazan en
// todo modo. No usan MariaDB.
#include <gtest/gtest.h>

#include <string>

#include "ayuda/proceso.h"
#include "ayuda/servidor_mysql_falso.h"
#include "db/conexion.h"

namespace {

constexpr const char* kClave = "Clave-sha2-8";

DsnMySQL dsnFalso(const std::string& ip, ModoTls modo) {
  DsnMySQL d{"exportador", kClave, ip, 3306, "clinica"};
  d.tls = modo;
  d.segundosConexion = 5;
  return d;
}

const char* nombreMetodo(MetodoFalso m) {
  switch (m) {
    case MetodoFalso::CachingSha2Completa:
      return "caching_sha2_password";
    case MetodoFalso::CachingSha2Rapida:
      return "caching_sha2_password (en caché)";
    case MetodoFalso::Sha256:
      return "sha256_password";
    case MetodoFalso::ClaveEnClaro:
      return "mysql_clear_password";
    case MetodoFalso::Dialogo:
      return "dialog";
    case MetodoFalso::Ajeno:
      return "authentication_kerberos_client";
  }
  return "";
}

}  // namespace

TEST(EntradaSinTls, LaClaveSoloSaleCifradaYLaClavePublicaSoloSePideSiSePermite) {
  CarpetaTemporal dir;
  escribirArchivo(dir.en("propia.pem"), clavePublicaFalsa());
  escribirArchivo(dir.en("ajena.pem"), clavePublicaAjena());
  escribirArchivo(dir.en("rota.pem"), "-----BEGIN PUBLIC KEY-----\nno\n-----END PUBLIC KEY-----\n");
  struct Caso {
    const char* nombre;
    const char* clavePublica;  // archivo de dir o ""
    bool pedir;
    bool conecta;
    int pedidos;           // veces que el cliente pide la clave pública al servidor
    const char* error;     // parte del error cuando no conecta
    bool llegaAlServidor;  // el cliente llega a conectar
  } casos[] = {
      {"la clave pública del servidor", "propia.pem", false, true, 0, "", true},
      {"otra clave pública", "ajena.pem", false, false, 0,
       "Access denied for user 'exportador'@'cliente' (using password: YES) (la clave se envió "
       "cifrada con db.clave_publica_servidor",
       true},
      {"sin clave pública", "", false, false, 0,
       "necesita la clave pública RSA del servidor para enviar la clave: configure "
       "db.clave_publica_servidor",
       true},
      {"sin clave pública, pedirla permitido", "", true, true, 1, "", true},
      {"clave pública que no es una clave", "rota.pem", false, false, 0,
       "db.clave_publica_servidor no es una clave pública RSA en PEM", false},
  };
  for (MetodoFalso metodo : {MetodoFalso::CachingSha2Completa, MetodoFalso::Sha256}) {
    for (ModoTls modo : {ModoTls::Desactivado, ModoTls::Preferido}) {
      for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(nombreMetodo(metodo)) + ", " + nombreModoTls(modo) + ", " +
                     c.nombre);
        ServidorMySQLFalso servidor("127.0.41.1", {metodo, kClave, false});
        if (!servidor.ok()) GTEST_SKIP() << "no se puede escuchar en 127.0.41.1:3306";
        DsnMySQL d = dsnFalso("127.0.41.1", modo);
        if (*c.clavePublica) d.clavePublicaServidor = dir.en(c.clavePublica);
        d.pedirClavePublica = c.pedir;
        auto r = conectarDB(d);
        EXPECT_EQ(r.ok(), c.conecta) << r.mensaje();
        if (!c.conecta) {
          EXPECT_EQ(r.mensaje().rfind("error conectando a MySQL: ", 0), 0u) << r.mensaje();
          EXPECT_NE(r.mensaje().find(c.error), std::string::npos) << r.mensaje();
        }
        EXPECT_EQ(servidor.entradas(), c.conecta ? 1 : 0);
        EXPECT_EQ(servidor.pedidosDeClave(), c.pedidos);
        r = Error{""};  // cierra la conexión: el servidor deja de guardar
        const std::string recibido = servidor.recibido();
        EXPECT_EQ(recibido.find(kClave), std::string::npos) << "la clave salió en claro";
        EXPECT_EQ(recibido.empty(), !c.llegaAlServidor) << recibido.size() << " bytes";
      }
    }
  }
}

TEST(EntradaSinTls, CachingSha2EnCacheEntraSinClavePublica) {
  // La mezcla de SHA-256 basta cuando el servidor tiene la clave en caché: no hace falta RSA.
  for (ModoTls modo : {ModoTls::Desactivado, ModoTls::Preferido}) {
    SCOPED_TRACE(nombreModoTls(modo));
    ServidorMySQLFalso servidor("127.0.41.2", {MetodoFalso::CachingSha2Rapida, kClave, false});
    if (!servidor.ok()) GTEST_SKIP() << "no se puede escuchar en 127.0.41.2:3306";
    auto r = conectarDB(dsnFalso("127.0.41.2", modo));
    EXPECT_TRUE(r) << r.mensaje();
    EXPECT_EQ(servidor.entradas(), 1);
    EXPECT_EQ(servidor.pedidosDeClave(), 0);
  }
}

TEST(EntradaConImpostor, MetodosQueEnvianLaClaveEnClaroSeRechazanEnTodoModo) {
  const std::string permitidos =
      "error conectando a MySQL: el servidor pidió un método de entrada que no se permite (se "
      "permiten mysql_native_password, caching_sha2_password, sha256_password, client_ed25519 y "
      "auth_gssapi_client)";
  struct Caso {
    MetodoFalso metodo;
    std::string error;
  } casos[] = {
      {MetodoFalso::ClaveEnClaro,
       "error conectando a MySQL: el servidor pidió el método de entrada mysql_clear_password, que "
       "envía la clave sin cifrar: no se permite"},
      {MetodoFalso::Dialogo,
       "error conectando a MySQL: el servidor pidió el método de entrada dialog, que envía la "
       "clave sin cifrar: no se permite"},
      // El cliente lo nombraba con bytes de otro paquete.
      {MetodoFalso::Ajeno, permitidos},
  };
  for (const Caso& c : casos) {
    for (ModoTls modo : {ModoTls::Desactivado, ModoTls::Preferido, ModoTls::Requerido}) {
      SCOPED_TRACE(std::string(nombreMetodo(c.metodo)) + ", " + nombreModoTls(modo));
      ServidorMySQLFalso impostor("127.0.41.3", {c.metodo, kClave, true});
      if (!impostor.ok()) GTEST_SKIP() << "no se puede escuchar en 127.0.41.3:3306";
      auto r = conectarDB(dsnFalso("127.0.41.3", modo));
      ASSERT_FALSE(r);
      EXPECT_EQ(r.mensaje(), c.error);
      EXPECT_EQ(impostor.entradas(), 0);
      // Lo que recibió el impostor, ya sin TLS: ni la clave ni nada después del cambio de método.
      EXPECT_EQ(impostor.recibido().find(kClave), std::string::npos);
    }
  }
}

TEST(EntradaConImpostor, SinVerificarElCertificadoLaClaveVaDentroDelTlsAQuienLaPida) {
  // Como en MySQL (PREFERRED, REQUIRED): TLS sin verificar cifra contra quien escucha, no contra
  // quien suplanta; el impostor que pide caching_sha2_password completo recibe la clave dentro de
  // su TLS. Solo verificar_ca y verificar_identidad lo rechazan (pruebas con MariaDB). Aquí
  // también se ve que el servidor falso sí detecta la clave cuando llega.
  for (ModoTls modo : {ModoTls::Preferido, ModoTls::Requerido}) {
    SCOPED_TRACE(nombreModoTls(modo));
    ServidorMySQLFalso impostor("127.0.41.4", {MetodoFalso::CachingSha2Completa, kClave, true});
    if (!impostor.ok()) GTEST_SKIP() << "no se puede escuchar en 127.0.41.4:3306";
    auto r = conectarDB(dsnFalso("127.0.41.4", modo));
    EXPECT_TRUE(r) << r.mensaje();
    EXPECT_EQ(impostor.pedidosDeClave(), 0);
    r = Error{""};
    EXPECT_NE(impostor.recibido().find(std::string(kClave) + '\0'), std::string::npos);
  }
}

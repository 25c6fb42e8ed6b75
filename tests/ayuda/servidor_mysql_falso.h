// Un servidor que imita el saludo y la entrada de MySQL 8 y guarda todo lo que recibe (ya
// descifrado el TLS, si lo ofrece), para ver qué envía el cliente y a quién.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// El método de entrada que el servidor pide tras la respuesta al saludo.
enum class MetodoFalso {
  CachingSha2Completa,  // caching_sha2_password sin la clave en su caché: pide la clave entera
  CachingSha2Rapida,    // caching_sha2_password con la clave en caché: basta la mezcla
  Sha256,               // sha256_password
  ClaveEnClaro,         // mysql_clear_password
  Dialogo,              // dialog, que pregunta "Password: "
  Ajeno,                // authentication_kerberos_client, que el cliente no permite
};

struct OpcionesServidorFalso {
  MetodoFalso metodo = MetodoFalso::CachingSha2Completa;
  std::string clave;       // la que acepta
  bool ofreceTls = false;  // con un certificado autofirmado propio (un impostor)
};

// Escucha en ip:3306 y atiende las conexiones de a una, en un hilo, hasta destruirse. Entra quien
// envíe la clave (en claro dentro de TLS o cifrada con su clave RSA); a los demás les responde
// "Access denied". Tras entrar, contesta OK a todo comando.
class ServidorMySQLFalso {
 public:
  ServidorMySQLFalso(const std::string& ip, OpcionesServidorFalso opciones);
  ~ServidorMySQLFalso();
  ServidorMySQLFalso(const ServidorMySQLFalso&) = delete;
  ServidorMySQLFalso& operator=(const ServidorMySQLFalso&) = delete;

  bool ok() const { return escucha_ >= 0; }
  // Lo que enviaron los clientes, en orden, de todas las conexiones.
  std::string recibido();
  // Veces que un cliente pidió la clave pública RSA.
  int pedidosDeClave() const { return pedidosDeClave_.load(); }
  // Veces que un cliente entró con la clave.
  int entradas() const { return entradas_.load(); }

 private:
  void atender(int cliente);

  OpcionesServidorFalso opciones_;
  int escucha_ = -1;
  std::atomic<bool> fin_{false};
  std::atomic<int> pedidosDeClave_{0};
  std::atomic<int> entradas_{0};
  std::mutex mu_;
  std::string recibido_;
  std::thread hilo_;
};

// La clave pública RSA del servidor falso (la de su certificado y la de cifrar la clave), y otra
// que no es la suya, en PEM.
std::string clavePublicaFalsa();
std::string clavePublicaAjena();

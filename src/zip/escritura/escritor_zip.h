// Escritor del contenedor ZIP: entradas Deflate cifradas con WinZip AES (AE-2, 256 bits).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/anexador_archivo.h"
#include "util/compresor_deflate.h"
#include "util/resultado.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/bloques_almacenados.h"

constexpr std::size_t kBufferArchivo = 4096;  // búfer de escritura del archivo
constexpr int kNivelDeflate = 5;              // nivel de las entradas del archivo
constexpr int kDeflateCrudo = -15;            // ventana de 32 KiB sin envoltura zlib

// Verdadero si una entrada de tamañoOriginal bytes puede pasar de 4 GiB una vez comprimida y
// cifrada.
bool necesitaZip64(std::uint64_t tamanoOriginal);

// Cómo recibe sus datos una entrada; se elige al abrirla.
enum class ModoEntrada {
  // Datos en claro que pasan por Deflate. Con la vía rápida, los primeros 64 KiB (o la entrada
  // entera si es menor) deciden si la entrada va en bloques almacenados; si no, sale lo mismo que
  // sin ella.
  Deflate,
  // Datos en claro en bloques almacenados, sin Deflate; el último bloque se cierra al completar la
  // entrada.
  Almacenado,
  // Trozos ya comprimidos (Deflate crudo) de TrozoComprimido.
  Comprimido,
  // Trozos del flujo Deflate (comprimido o en bloques almacenados) que otros hilos ya cifraron y
  // autenticaron en orden; aquí solo se escriben, y el código de autenticación llega con
  // fijarAutenticacion.
  Sellado,
};

// Un trozo de una entrada Comprimido (se cifra en su lugar) o Sellado (ya va cifrado).
struct TrozoComprimido {
  std::uint8_t* datos = nullptr;
  std::size_t n = 0;
  std::uint64_t original = 0;  // bytes originales que vienen comprimidos en él
  // Cierra el flujo Deflate; los trozos previos deben terminar en frontera de byte.
  bool final = false;
};

// Un archivo ZIP en escritura. Las operaciones después de un error devuelven ese primer error.
class EscritorZip {
 public:
  // Crea un escritor que agrega el archivo ZIP al descriptor fd (no lo cierra). ruta: para los
  // mensajes. hilos: cuántos hilos comprimen en generarZIP (1: todo en el hilo que llama).
  // viaRapida: una entrada cuyo comienzo Deflate casi no reduce (zip/escritura/prueba_deflate.h) va
  // en bloques almacenados; falso (solo pruebas y benchmarks): todo pasa por Deflate.
  EscritorZip(int fd, std::string ruta, int hilos = 1, bool viaRapida = true);
  ~EscritorZip();
  EscritorZip(const EscritorZip&) = delete;
  EscritorZip& operator=(const EscritorZip&) = delete;

  int hilos() const { return hilos_; }
  bool viaRapida() const { return viaRapida_; }

  // Contador de los bytes de archivos leídos para el archivo (nullptr: ninguno); quien lee los
  // archivos lo avanza con contarLeidos.
  void fijarContadorLeidos(std::atomic<std::uint64_t>* leidos) { leidos_ = leidos; }
  // Suma n bytes leídos al contador, si hay uno.
  void contarLeidos(std::size_t n) {
    if (leidos_ != nullptr) leidos_->fetch_add(n, std::memory_order_relaxed);
  }

  // Completa la entrada anterior y abre una entrada cifrada con una sal nueva que recibe sus
  // datos en modo. zip64: el tamaño puede pasar de 4 GiB (campo ZIP64 en el encabezado local,
  // descriptor de 24 bytes). Sin zip64, la escritura que haría pasar sus tamaños de 32 bits falla
  // con "el archivo <nombre> creció más allá de 4 GiB mientras se archivaba" y no escribe nada de
  // ella. Un nombre UTF-8 que no es ASCII lleva además la ruta Unicode
  // (zip/formato/ruta_unicode.h).
  Estado crearEntrada(const std::string& nombre, const std::string& password, ModoEntrada modo,
                      bool zip64 = false);
  // Igual, con la sal y las claves ya preparadas.
  Estado crearEntrada(const std::string& nombre, const MaterialAes& material, ModoEntrada modo,
                      bool zip64 = false);

  // Agrega datos a la entrada abierta según su modo (Deflate nivel 5, bloques almacenados o
  // bloques ya cifrados) y los cifra; una entrada Comprimido recibe trozos.
  Estado escribir(const void* datos, std::size_t n);
  // Agrega un trozo a la entrada abierta, que debe ser Comprimido o Sellado.
  Estado escribir(const TrozoComprimido& trozo);

  // Da el SHA-256 de los datos originales de la entrada abierta, que otro hilo calculó; sin él, la
  // entrada toma el de los datos en claro que recibió. Una entrada Comprimido o Sellado
  // necesita este.
  void fijarResumen(const ResumenBinario& resumen);
  // Da el código de autenticación (kLargoAutenticacion bytes) de la entrada abierta, que debe ser
  // Sellado: el de todo lo que se le escribió, que otro hilo calculó.
  void fijarAutenticacion(const std::uint8_t* codigo);

  // Completa la entrada abierta, si hay; después su resumen está en resumenEntrada.
  Estado terminarEntrada();

  // Entradas abiertas hasta ahora, su nombre y (ya completas) el SHA-256 de sus datos originales.
  std::size_t cuantasEntradas() const { return entradas_.size(); }
  const std::string& nombreEntrada(std::size_t i) const { return entradas_[i].nombre; }
  const ResumenBinario& resumenEntrada(std::size_t i) const { return entradas_[i].resumen; }

  // Completa la última entrada, escribe el directorio central y el registro final y vacía el búfer.
  Estado cerrar();

 private:
  struct Entrada {
    std::string nombre;
    std::uint64_t desplazamiento = 0;
    std::uint64_t comprimido = 0;
    std::uint64_t original = 0;
    bool zip64 = false;
    std::string extraUnicode;  // campo de ruta Unicode (vacío si el nombre no lo lleva)
    ResumenBinario resumen{};  // SHA-256 de los datos originales, al completarla
  };

  // Por dónde van los datos de la entrada abierta: su modo, y en una entrada Deflate con la vía
  // rápida, la prueba hasta decidir con la muestra.
  enum class Via {
    Prueba,      // Deflate con la salida retenida hasta decidir con la muestra
    Deflate,     // Deflate, cifrado y escrito
    Almacenado,  // bloques almacenados
    Comprimido,  // trozos ya comprimidos
    Sellado,     // trozos ya cifrados y autenticados
  };

  Estado completarEntrada();
  Estado fijarResumenPropio();
  Estado revisarLimite32(std::uint64_t original, std::uint64_t comprimido);
  Estado sumarOriginal(std::uint64_t n);
  Estado desinflar(const std::uint8_t* datos, std::size_t n);
  Estado terminarDeflate();
  Estado entregar(std::uint8_t* datos, std::size_t n);
  Estado decidirConMuestra(std::uint64_t comprimido);
  Estado almacenar(const std::uint8_t* datos, std::size_t n);
  // Cifra datos, los autentica y los escribe.
  Estado cifrarYEscribir(std::uint8_t* datos, std::size_t n);
  // Escribe n bytes de datos de la entrada, ya cifrados y autenticados.
  Estado escribirCifrados(const std::uint8_t* datos, std::size_t n);
  Estado escribirBloqueAlmacenado(bool final);
  Estado emitir(const void* datos, std::size_t n);
  Estado fallar(Estado e);
  Estado escribirDirectorio();

  AnexadorArchivo salida_;  // su posición es la del próximo byte del archivo
  int hilos_;
  bool viaRapida_;
  std::atomic<std::uint64_t>* leidos_ = nullptr;
  Estado estado_ = exito();  // el primer error, o éxito
  bool cerrado_ = false;
  std::vector<Entrada> entradas_;
  bool abierta_ = false;
  Via via_ = Via::Deflate;
  bool flujoTerminado_ = false;
  CompresorDeflate deflate_{kNivelDeflate, kDeflateCrudo};
  CifradorAes cifrador_;
  std::vector<std::uint8_t> bufDeflate_;  // salida de Deflate antes de cifrarla
  std::vector<std::uint8_t> muestra_;     // vía Prueba: los datos de la entrada hasta 64 KiB
  std::vector<std::uint8_t> retenido_;    // vía Prueba: la salida de Deflate de la muestra
  BloquesAlmacenados bloques_;            // vía Almacenado: el bloque en curso
  ResumenSha256 sha_;                     // de los datos originales recibidos en la entrada
  bool hayResumenDado_ = false;           // fijarResumen ya dio el de la entrada abierta
  ResumenBinario resumenDado_{};
  bool hayCodigoDado_ = false;  // vía Sellado: fijarAutenticacion ya dio el código
  std::uint8_t codigoDado_[kLargoAutenticacion] = {};
};

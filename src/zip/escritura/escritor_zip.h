// Un archivo ZIP en escritura: el contenedor y, para cada entrada en claro, su cadena de etapas;
// entradas Deflate cifradas con WinZip AES (AE-2, 256 bits).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/resultado.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/cadena_entrada.h"
#include "zip/escritura/contenedor_zip.h"

// Verdadero si una entrada de tamañoOriginal bytes puede pasar de 4 GiB una vez comprimida y
// cifrada.
bool necesitaZip64(std::uint64_t tamanoOriginal);

// Cómo recibe sus datos una entrada; se elige al abrirla.
enum class ModoEntrada {
  // Datos en claro que pasan por la cadena de la entrada (zip/escritura/cadena_entrada.h): con la
  // vía rápida, CompresionEntrada::Prueba; sin ella, Deflate.
  Deflate,
  // Trozos del flujo Deflate (comprimido o en bloques almacenados) que otros hilos ya cifraron y
  // autenticaron en orden; aquí solo se escriben, y el código de autenticación llega con
  // fijarAutenticacion.
  Sellado,
};

// Un trozo de una entrada Sellado: bytes ya cifrados.
struct TrozoSellado {
  const std::uint8_t* datos = nullptr;
  std::size_t n = 0;
  std::uint64_t original = 0;  // bytes originales que vienen en él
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

  // Agrega datos en claro a la entrada abierta, que debe ser Deflate.
  Estado escribir(const void* datos, std::size_t n);
  // Agrega un trozo ya sellado a la entrada abierta, que debe ser Sellado.
  Estado escribir(const TrozoSellado& trozo);

  // Da el SHA-256 de los datos originales de la entrada abierta, que otro hilo calculó; sin él, la
  // entrada toma el de los datos en claro que recibió. Una entrada Sellado necesita este.
  void fijarResumen(const ResumenBinario& resumen);
  // Da el código de autenticación (kLargoAutenticacion bytes) de la entrada abierta, que debe ser
  // Sellado: el de todo lo que se le escribió, que otro hilo calculó.
  void fijarAutenticacion(const std::uint8_t* codigo);

  // Completa la entrada abierta, si hay; después su resumen está en resumenEntrada.
  Estado terminarEntrada();

  // Entradas abiertas hasta ahora, su nombre y (ya completas) el SHA-256 de sus datos originales.
  std::size_t cuantasEntradas() const { return contenedor_.cuantasEntradas(); }
  const std::string& nombreEntrada(std::size_t i) const { return contenedor_.nombreEntrada(i); }
  const ResumenBinario& resumenEntrada(std::size_t i) const {
    return contenedor_.resumenEntrada(i);
  }

  // Completa la última entrada, escribe el directorio central y el registro final y vacía el búfer.
  Estado cerrar();

 private:
  Estado completarEntrada();
  Estado fallar(Estado e);

  ContenedorZip contenedor_;
  CadenaEntrada cadena_;  // la de la entrada abierta, si es Deflate
  int hilos_;
  bool viaRapida_;
  std::atomic<std::uint64_t>* leidos_ = nullptr;
  Estado estado_ = exito();  // el primer error, o éxito
  bool cerrado_ = false;
  bool abierta_ = false;
  ModoEntrada modo_ = ModoEntrada::Deflate;
  bool hayResumenDado_ = false;  // fijarResumen ya dio el de la entrada abierta
  ResumenBinario resumenDado_{};
  bool hayCodigoDado_ = false;  // Sellado: fijarAutenticacion ya dio el código
  std::uint8_t codigoDado_[kLargoAutenticacion] = {};
};

// El contenedor ZIP en escritura: encabezados locales, bytes ya sellados de cada entrada, sus
// descriptores de datos y el directorio central. No comprime ni cifra.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/anexador_archivo.h"
#include "util/resultado.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/salida_sellada.h"
#include "zip/formato/formato_zip.h"

constexpr std::size_t kBufferArchivo = 4096;  // búfer de escritura del archivo

// Un archivo ZIP en escritura, entrada tras entrada. Tras un error, quien lo usa no sigue.
class ContenedorZip : public SalidaSellada {
 public:
  // Agrega el archivo al descriptor fd (no lo cierra); ruta: para los mensajes.
  ContenedorZip(int fd, std::string ruta);

  // Escribe el encabezado local de nombre (campo AES, ZIP64 si zip64, ruta Unicode si no es ASCII),
  // la sal y el verificador de material.
  Estado abrirEntrada(const std::string& nombre, const MaterialAes& material, bool zip64);
  // Cuenta n bytes originales más en la entrada abierta. Sin ZIP64, lo que haría pasar sus tamaños
  // de 32 bits falla con "el archivo <nombre> creció más allá de 4 GiB mientras se archivaba".
  Estado sumarOriginal(std::uint64_t n);
  // Escribe datos ya sellados de la entrada abierta; sin ZIP64, nada de lo que pasaría de 32 bits
  // (con el código de autenticación que falta).
  Estado escribirSellados(const std::uint8_t* datos, std::size_t n) override;
  // Escribe el código de autenticación y el descriptor de datos y guarda el SHA-256 de la entrada.
  Estado cerrarEntrada(const std::uint8_t* codigo, const ResumenBinario& resumen);
  // Escribe el directorio central y el registro final y vacía el búfer.
  Estado cerrar();

  // Entradas abiertas hasta ahora, su nombre y (ya cerradas) el SHA-256 de sus datos originales.
  std::size_t cuantasEntradas() const { return entradas_.size(); }
  const std::string& nombreEntrada(std::size_t i) const { return entradas_[i].nombre; }
  const ResumenBinario& resumenEntrada(std::size_t i) const { return entradas_[i].resumen; }

 private:
  struct Entrada : RegistroEntrada {
    std::string nombre;
    bool zip64 = false;
    std::string extraUnicode;  // campo de ruta Unicode (vacío si el nombre no lo lleva)
    ResumenBinario resumen{};  // SHA-256 de los datos originales, al cerrarla
  };

  Estado revisarLimite32(std::uint64_t original, std::uint64_t comprimido) const;

  AnexadorArchivo salida_;  // su posición es la del próximo byte del archivo
  std::vector<Entrada> entradas_;
};

// Lectura del directorio central de un archivo ZIP que puede venir dañado: cada campo se revisa
// contra el tamaño del archivo antes de usarlo.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "util/resultado.h"
#include "zip/formato/formato_zip.h"
#include "zip/lectura/lectura_posicional.h"

// Una entrada según el directorio central, con ZIP64 resuelto: su registro (desplazamiento y
// tamaños) y lo demás que dice su registro central.
struct EntradaDirectorio : RegistroEntrada {
  std::string_view nombre;  // sus bytes están en DirectorioZip::nombres
  // Lo primero que su registro central tiene mal sin impedir leer los demás (el nombre, una
  // carpeta con datos, el disco, las banderas, el campo AES, la ruta Unicode), o nullptr. Una
  // entrada con defecto falla con ese motivo.
  const char* defecto = nullptr;
  std::uint32_t crc = 0;
  std::uint16_t banderas = 0;
  std::uint16_t metodo = 0;
  // Campo extra AES (0x9901), si está una vez y con sus 7 bytes.
  bool conAes = false;
  std::uint8_t fuerzaAes = 0;    // 3: claves de 256 bits
  std::uint16_t versionAes = 0;  // 1: AE-1 (con CRC), 2: AE-2
  std::uint16_t metodoReal = 0;
  bool conRutaUnicode = false;  // lleva la ruta Unicode (0x7075) de su nombre
};

// El directorio central leído. Las entradas apuntan a sus nombres en nombres: se mueve, no se
// copia.
struct DirectorioZip {
  std::vector<EntradaDirectorio> entradas;
  std::vector<char> nombres;        // los nombres de las entradas, uno tras otro
  std::uint64_t inicioCentral = 0;  // los datos de las entradas quedan antes

  DirectorioZip() = default;
  DirectorioZip(DirectorioZip&&) = default;
  DirectorioZip& operator=(DirectorioZip&&) = default;
  DirectorioZip(const DirectorioZip&) = delete;
  DirectorioZip& operator=(const DirectorioZip&) = delete;
};

// Lee el registro final (y el de ZIP64 si hace falta) y el directorio central; error con el motivo
// si falta o está dañado. La memoria crece con las entradas que el archivo de verdad tiene, nunca
// con la cuenta que dice su registro final.
Resultado<DirectorioZip> leerDirectorioZip(const ArchivoPosicional& a);

// Lectura del directorio central de un archivo ZIP que puede venir dañado: cada campo se revisa
// contra el tamaño del archivo antes de usarlo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/resultado.h"
#include "zip/lectura_posicional.h"

// Una entrada según el directorio central, con ZIP64 resuelto.
struct EntradaDirectorio {
  std::string nombre;
  std::uint16_t banderas = 0;
  std::uint16_t metodo = 0;
  std::uint32_t crc = 0;
  std::uint64_t comprimido = 0;
  std::uint64_t original = 0;
  std::uint64_t desplazamiento = 0;  // del encabezado local
  // Campo extra AES (0x9901), si está.
  bool conAes = false;
  std::uint16_t versionAes = 0;  // 1: AE-1 (con CRC), 2: AE-2
  std::uint8_t fuerzaAes = 0;    // 3: claves de 256 bits
  std::uint16_t metodoReal = 0;
};

struct DirectorioZip {
  std::vector<EntradaDirectorio> entradas;
  std::uint64_t inicioCentral = 0;  // los datos de las entradas quedan antes
};

// Lee el registro final (y el de ZIP64 si hace falta) y el directorio central; error con el motivo
// si falta o está dañado.
Resultado<DirectorioZip> leerDirectorioZip(const ArchivoPosicional& a);

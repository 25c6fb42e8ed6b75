// Constantes del formato ZIP que comparten el escritor y el lector, y lectura de enteros
// little-endian de sus encabezados.
#pragma once

#include <cstddef>
#include <cstdint>

// Firmas de los registros.
inline constexpr std::uint32_t kFirmaLocal = 0x04034b50;
inline constexpr std::uint32_t kFirmaDescriptor = 0x08074b50;
inline constexpr std::uint32_t kFirmaCentral = 0x02014b50;
inline constexpr std::uint32_t kFirmaFinal = 0x06054b50;
inline constexpr std::uint32_t kFirmaFinal64 = 0x06064b50;
inline constexpr std::uint32_t kFirmaLocalizador64 = 0x07064b50;

// Método de una entrada cifrada con WinZip AES, y el real de sus datos.
inline constexpr std::uint16_t kMetodoAes = 99;
inline constexpr std::uint16_t kMetodoDeflate = 8;

// Versión necesaria para extraer (y "hecho por", MS-DOS): 2.0, o 4.5 con tamaños ZIP64.
inline constexpr std::uint16_t kVersionZip = 20;
inline constexpr std::uint16_t kVersionZip64 = 45;

// Banderas de las entradas del archivo: bit 0 cifrado, bit 3 descriptor de datos.
inline constexpr std::uint16_t kBanderasEntrada = 0x0009;

// Identificadores de los campos extra que escribe y lee el archivo.
inline constexpr std::uint16_t kExtraZip64 = 0x0001;
inline constexpr std::uint16_t kExtraAes = 0x9901;
inline constexpr std::uint16_t kExtraRutaUnicode = 0x7075;

// Largo de los datos del campo AES: versión, proveedor "AE", fuerza y método real.
inline constexpr std::size_t kLargoDatosAes = 7;

// Largos fijos de los registros, sin nombre, campos extra ni comentario.
inline constexpr std::size_t kLargoLocal = 30;
inline constexpr std::size_t kLargoCentral = 46;
inline constexpr std::size_t kLargoFinal = 22;
inline constexpr std::size_t kLargoFinal64 = 56;
inline constexpr std::size_t kLargoLocalizador64 = 20;

// Valores que en los campos de 16 y 32 bits dicen "ver el campo ZIP64".
inline constexpr std::uint64_t kMax16 = 0xFFFFu;
inline constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

// Una entrada como la cuentan su descriptor y su registro central; la escribe el contenedor y la
// lee el directorio central.
struct RegistroEntrada {
  std::uint64_t desplazamiento = 0;  // del encabezado local
  std::uint64_t comprimido = 0;      // sal, verificador, datos cifrados y código de autenticación
  std::uint64_t original = 0;        // bytes en claro
};

// Entero little-endian de 2, 4 u 8 bytes en p.
inline std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t le64(const std::uint8_t* p) {
  return le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

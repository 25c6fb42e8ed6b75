// Lector de archivos ZIP byte a byte para las pruebas: cada campo tal como está escrito.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EntradaLeida {
  // Directorio central.
  std::uint16_t hechoPor = 0, versionNecesaria = 0, banderas = 0, metodo = 0, hora = 0, fecha = 0;
  std::uint32_t crc = 0, comprimido32 = 0, original32 = 0, desplazamiento32 = 0, externos = 0;
  std::uint16_t largoComentario = 0, disco = 0, internos = 0;
  std::string nombre, extraCentral;
  std::uint64_t comprimido = 0, original = 0, desplazamiento = 0;  // con ZIP64 resuelto
  // Encabezado local.
  std::uint32_t firmaLocal = 0, crcLocal = 0, comprimidoLocal = 0, originalLocal = 0;
  std::uint16_t versionLocal = 0, banderasLocal = 0, metodoLocal = 0, horaLocal = 0, fechaLocal = 0;
  std::string nombreLocal, extraLocal;
  std::uint64_t inicioDatos = 0;
  // Descriptor de datos (16 o 24 bytes, según el campo ZIP64 del encabezado local).
  std::uint32_t firmaDescriptor = 0, crcDescriptor = 0;
  std::uint64_t comprimidoDescriptor = 0, originalDescriptor = 0;
  std::size_t largoDescriptor = 0;
  std::uint64_t finDescriptor = 0;
};

struct ArchivoLeido {
  std::string error;  // vacío si se pudo leer entero
  std::vector<EntradaLeida> entradas;
  std::uint64_t tamanoArchivo = 0;
  // Registro final.
  std::uint16_t cuentaDisco = 0, cuentaTotal = 0, largoComentario = 0;
  std::uint32_t tamanoCentral32 = 0, inicioCentral32 = 0;
  // ZIP64.
  bool zip64 = false;
  std::uint64_t cuenta64 = 0, tamanoCentral64 = 0, inicioCentral64 = 0, finalZip64 = 0;
  std::uint16_t hechoPor64 = 0, necesaria64 = 0;
  std::uint64_t finCentral = 0;  // dónde termina el directorio central
};

// Lee el archivo ZIP de ruta (los encabezados; los datos se saltan).
ArchivoLeido leerZip(const std::string& ruta);

// Busca un campo extra por su identificador; devuelve sus datos o vacío.
std::string campoExtra(const std::string& extra, std::uint16_t id, bool* hallado = nullptr);

// Identificadores de los campos extra en su orden; *completo queda falso si los largos declarados
// no recorren extra exactamente hasta su fin.
std::vector<std::uint16_t> idsCamposExtra(const std::string& extra, bool* completo);

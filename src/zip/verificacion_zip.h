// Revisión de un archivo cifrado completo contra su lista "SHA256SUMS.txt".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Un problema hallado: la entrada (o el archivo mismo) y por qué.
struct ErrorEntrada {
  std::string entrada;
  std::string motivo;
};

struct InformeVerificacion {
  std::uint64_t entradas = 0;   // entradas de archivo revisadas, sin la lista
  std::uint64_t correctas = 0;  // las que pasaron todas sus revisiones
  std::vector<ErrorEntrada> errores;
  bool conLista = true;  // falso: el archivo no trae "SHA256SUMS.txt"
  bool valido() const { return errores.empty(); }
};

// Revisa cada entrada del archivo ruta con password, repartidas entre hilos hilos, y las compara
// con su lista: cada entrada de archivo está en ella con su SHA-256 y cada línea tiene su entrada.
// nombreArchivo nombra los errores del archivo entero (no existe, está cortado, contraseña).
// Nunca lee fuera del archivo; un archivo dañado da errores, no fallas. Un enlace simbólico en ruta
// no se sigue: es un error del archivo.
InformeVerificacion verificarZip(const std::string& ruta, const std::string& nombreArchivo,
                                 const std::string& password, int hilos);

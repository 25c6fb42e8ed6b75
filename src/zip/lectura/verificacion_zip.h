// Revisión de un archivo cifrado completo contra su lista "SHA256SUMS.txt".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Cuántos errores guarda el informe: los primeros, en su orden.
inline constexpr std::size_t kErroresGuardados = 100;

// Un problema hallado: la entrada (o el archivo mismo) y por qué.
struct ErrorEntrada {
  std::string entrada;
  std::string motivo;
};

struct InformeVerificacion {
  std::uint64_t entradas = 0;         // entradas de archivo revisadas, sin la lista
  std::uint64_t correctas = 0;        // las que pasaron todas sus revisiones
  std::vector<ErrorEntrada> errores;  // los primeros kErroresGuardados
  std::uint64_t totalErrores = 0;     // todos, también los que no se guardaron
  bool conLista = true;               // falso: el archivo no trae "SHA256SUMS.txt"
  bool valido() const { return totalErrores == 0; }
};

// Revisa cada entrada del archivo ruta con password, repartidas entre hilos hilos, y las compara
// con su lista: cada entrada de archivo está en ella con su SHA-256 y cada línea tiene su entrada.
// Sin la lista el archivo no es válido: nada prueba que no falte una entrada. Revisa también que
// los nombres sean los que extraería un extractor y no salgan de su carpeta, y que las entradas
// ocupen los datos del archivo una tras otra, sin huecos ni encimadas. nombreArchivo nombra los
// errores del archivo entero (no existe, está cortado, contraseña). Nunca lee fuera del archivo;
// un archivo dañado da errores, no fallas. Un enlace simbólico en ruta no se sigue: es un error
// del archivo. La memoria no crece con los errores ni con las líneas de la lista.
InformeVerificacion verificarZip(const std::string& ruta, const std::string& nombreArchivo,
                                 const std::string& password, int hilos);

// Igual, sobre el archivo ya abierto fd (de solo lectura; no se cierra).
InformeVerificacion verificarDescriptor(int fd, const std::string& nombreArchivo,
                                        const std::string& password, int hilos);

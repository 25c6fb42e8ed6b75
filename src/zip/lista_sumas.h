// La lista "SHA256SUMS.txt" del archivo: una línea por entrada, en el formato de GNU sha256sum.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/resultado.h"
#include "zip/resumen_sha256.h"

// Nombre de la lista, en la raíz del archivo y como su última entrada.
inline constexpr const char* kNombreListaSumas = "SHA256SUMS.txt";

// Una línea de la lista: la ruta de la entrada tal como está guardada y su SHA-256.
struct LineaSuma {
  std::string nombre;
  ResumenBinario resumen{};
};

// La línea de sha256sum para nombre: 64 dígitos hexadecimales en minúsculas, dos blancos, el
// nombre y "\n". Un nombre con "\\", "\n" o "\r" va escapado ("\\\\", "\\n", "\\r") y la línea
// empieza con "\\", como lo escribe GNU sha256sum.
std::string lineaSuma(const ResumenBinario& resumen, const std::string& nombre);

// Lee la lista completa; error con el número de la primera línea mal formada.
Resultado<std::vector<LineaSuma>> leerListaSumas(std::string_view texto);

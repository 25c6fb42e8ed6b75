// La lista "SHA256SUMS.txt" del archivo: una línea por entrada, en el formato de GNU sha256sum.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/resultado.h"
#include "zip/cifrado/resumen_sha256.h"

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

// Lo más que mide una línea sin su "\n": "\\", el resumen, dos blancos y un nombre de 65,535
// bytes con cada byte escapado.
inline constexpr std::size_t kLargoMaximoLineaSuma = 1 + 2 * kLargoSha256 + 2 + 2 * 65535;

// Lee la lista de a trozos, sin guardarla entera: cada línea completa va a alLeer con su nombre
// sin escapes (válido solo durante la llamada) y su resumen. La primera línea mal formada detiene
// la lectura.
class LectorListaSumas {
 public:
  using AlLeer = std::function<void(std::string_view nombre, const ResumenBinario& resumen)>;
  explicit LectorListaSumas(AlLeer alLeer) : alLeer_(std::move(alLeer)) {}

  // Agrega el trozo siguiente del texto.
  void agregar(std::string_view trozo);
  // Termina el texto; error con el número de la primera línea mal formada o demasiado larga, o de
  // la última si le falta el fin de línea.
  Estado terminar() const;

 private:
  void leerLinea(std::string_view linea);
  void fallar(const char* que);

  AlLeer alLeer_;
  std::string pendiente_;  // el comienzo de una línea que sigue en el trozo siguiente
  std::string nombre_;     // el nombre sin escapes de la línea escapada en curso
  std::uint64_t numero_ = 0;
  std::string error_;
};

// Lee la lista completa; error con el número de la primera línea mal formada.
Resultado<std::vector<LineaSuma>> leerListaSumas(std::string_view texto);

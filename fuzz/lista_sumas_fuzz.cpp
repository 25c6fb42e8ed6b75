// Arnés de libFuzzer: la lista leída entera y leída de a trozos (cortados donde diga el primer
// byte) da las mismas líneas y el mismo error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zip/formato/lista_sumas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  if (n == 0) return 0;
  const std::size_t trozo = datos[0] + 1u;
  const std::string_view texto(reinterpret_cast<const char*>(datos + 1), n - 1);
  Resultado<std::vector<LineaSuma>> entera = leerListaSumas(texto);
  std::vector<LineaSuma> lineas;
  LectorListaSumas lector([&](std::string_view nombre, const ResumenBinario& r) {
    lineas.push_back({std::string(nombre), r});
  });
  for (std::size_t p = 0; p < texto.size(); p += trozo) lector.agregar(texto.substr(p, trozo));
  Estado e = lector.terminar();
  if (e.mensaje() != entera.mensaje()) __builtin_trap();
  if (!entera) return 0;
  if (lineas.size() != entera.valor().size()) __builtin_trap();
  for (std::size_t i = 0; i < lineas.size(); i++) {
    const LineaSuma& a = lineas[i];
    const LineaSuma& b = entera.valor()[i];
    if (a.nombre != b.nombre || a.resumen != b.resumen) __builtin_trap();
    // Escrita de nuevo, la línea se lee igual.
    Resultado<std::vector<LineaSuma>> otra = leerListaSumas(lineaSuma(a.resumen, a.nombre));
    if (!otra || otra.valor().size() != 1 || otra.valor()[0].nombre != a.nombre) __builtin_trap();
  }
  return 0;
}

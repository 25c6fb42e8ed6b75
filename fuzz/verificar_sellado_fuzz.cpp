// Arnés de libFuzzer: archivos que escribe quien tiene la contraseña, con sus códigos de
// autenticación válidos. Los nombres, los contenidos, los flujos Deflate crudos y la lista salen de
// la entrada del fuzzer; luego algunos bytes del archivo (los de los encabezados no los autentica
// nada) pueden cambiar. Sin cambios, con nombres que valen y la lista correcta, el archivo tiene
// que salir válido.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "comun_fuzz.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/formato/lista_sumas.h"
#include "zip/formato/nombre_entrada.h"

namespace {

// Las claves de todas las entradas: una sola derivación, para que el arnés sea rápido.
const MaterialAes& material() {
  static const MaterialAes m = [] {
    Resultado<MaterialAes> r = nuevoMaterial(kClaveFuzz);
    if (!r) std::abort();
    return r.valor();
  }();
  return m;
}

std::string leerTodo(int fd) {
  off_t n = lseek(fd, 0, SEEK_END);
  std::string s(static_cast<std::size_t>(n), '\0');
  if (n < 0 || pread(fd, s.data(), s.size(), 0) != n) std::abort();
  return s;
}

// Escribe el archivo que pide el fuzzer; falso si el escritor lo rechaza. valido queda en si el
// archivo tiene que salir válido.
bool escribir(FuzzedDataProvider& fdp, int fd, bool& valido) {
  EscritorZip w(fd, "arnes.zip");
  std::set<std::string> nombres;
  std::string lista;
  valido = true;
  const int cuantas = fdp.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < cuantas; i++) {
    const std::string nombre = fdp.ConsumeRandomLengthString(64);
    const int modo = fdp.ConsumeIntegralInRange<int>(0, 2);
    const std::string contenido = fdp.ConsumeRandomLengthString(4096);
    const ModoEntrada m = modo == 0   ? ModoEntrada::Deflate
                          : modo == 1 ? ModoEntrada::Almacenado
                                      : ModoEntrada::Comprimido;
    if (!w.crearEntrada(nombre, material(), m)) return false;
    if (m == ModoEntrada::Comprimido) {
      // Un flujo Deflate crudo cualquiera, con el tamaño original que diga el fuzzer.
      std::vector<std::uint8_t> flujo(contenido.begin(), contenido.end());
      TrozoComprimido t{flujo.data(), flujo.size(),
                        fdp.ConsumeIntegralInRange<std::uint64_t>(0, 1 << 20), fdp.ConsumeBool()};
      if (!w.escribir(t)) return false;
      w.fijarResumen(ResumenBinario{});
      valido = false;
    } else if (!w.escribir(contenido.data(), contenido.size())) {
      return false;
    }
    if (!w.terminarEntrada()) return false;
    lista += lineaSuma(w.resumenEntrada(w.cuantasEntradas() - 1), nombre);
    const bool carpetaConDatos = !nombre.empty() && nombre.back() == '/' && !contenido.empty();
    if (problemaNombreEntrada(nombre) || !nombres.insert(nombre).second ||
        nombre == kNombreListaSumas || carpetaConDatos)
      valido = false;
  }
  // La lista: la correcta con lo que agregue el fuzzer, o lo que él diga.
  std::string otra = fdp.ConsumeRandomLengthString(4096);
  if (fdp.ConsumeBool()) {
    valido = valido && otra == lista;
    lista = otra;
  } else {
    valido = valido && otra.empty();
    lista += otra;
  }
  return w.crearEntrada(kNombreListaSumas, material(), ModoEntrada::Deflate) &&
         w.escribir(lista.data(), lista.size()) && w.cerrar();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  FuzzedDataProvider fdp(datos, n);
  const int fd = archivoEnMemoria();
  reemplazarArchivo(fd, nullptr, 0);
  bool valido = false;
  if (!escribir(fdp, fd, valido)) return 0;
  // Algunos bytes cambiados en cualquier lugar.
  std::string bytes = leerTodo(fd);
  bool cambiado = false;
  for (int i = fdp.ConsumeIntegralInRange<int>(0, 4); i > 0 && !bytes.empty(); i--) {
    const std::size_t pos = fdp.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1);
    const char v = static_cast<char>(fdp.ConsumeIntegral<std::uint8_t>());
    cambiado = cambiado || bytes[pos] != v;
    bytes[pos] = v;
  }
  reemplazarArchivo(fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  InformeVerificacion inf = revisarEnDosFormas(fd);
  if (!cambiado && valido && !inf.valido()) __builtin_trap();
  return 0;
}

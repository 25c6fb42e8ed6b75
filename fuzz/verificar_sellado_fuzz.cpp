// Arnés de libFuzzer: archivos que escribe quien tiene la contraseña, con sus códigos de
// autenticación válidos. Los nombres, los contenidos, los flujos Deflate crudos y la lista salen de
// la entrada del fuzzer; luego algunos bytes del archivo (los de los encabezados no los autentica
// nada) pueden cambiar. Sin cambios, con nombres que valen y la lista correcta, el archivo tiene
// que salir válido.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "comun_fuzz.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/bloques_almacenados.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/formato/lista_sumas.h"
#include "zip/formato/nombre_entrada.h"

namespace {

// contenido en bloques Deflate almacenados, el último con la marca de final.
std::vector<std::uint8_t> enBloquesAlmacenados(const std::string& contenido) {
  std::vector<std::uint8_t> flujo;
  BloquesAlmacenados bloques;
  const auto* p = reinterpret_cast<const std::uint8_t*>(contenido.data());
  std::size_t n = contenido.size();
  do {
    if (bloques.lleno()) {
      std::span<std::uint8_t> b = bloques.cerrar(false);
      flujo.insert(flujo.end(), b.begin(), b.end());
    }
    std::size_t k = bloques.agregar(p, n);
    p += k;
    n -= k;
  } while (n > 0);
  std::span<std::uint8_t> b = bloques.cerrar(true);
  flujo.insert(flujo.end(), b.begin(), b.end());
  return flujo;
}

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
    if (modo == 0) {
      if (!w.crearEntrada(nombre, material(), ModoEntrada::Deflate) ||
          !w.escribir(contenido.data(), contenido.size()))
        return false;
    } else {
      // Sellada aquí: el contenido en bloques almacenados con su SHA-256, o como un flujo Deflate
      // crudo cualquiera con el tamaño original que diga el fuzzer.
      std::vector<std::uint8_t> flujo;
      std::uint64_t original = contenido.size();
      ResumenBinario resumen{};
      if (modo == 1) {
        flujo = enBloquesAlmacenados(contenido);
        ResumenSha256 sha;
        if (!sha.agregar(contenido.data(), contenido.size())) std::abort();
        resumen = sha.terminar().valor();
      } else {
        flujo.assign(contenido.begin(), contenido.end());
        original = fdp.ConsumeIntegralInRange<std::uint64_t>(0, 1 << 20);
        // Sin la marca de final, un bloque fijo final vacío lo cierra.
        if (!fdp.ConsumeBool()) flujo.insert(flujo.end(), {0x03, 0x00});
        valido = false;
      }
      CifradorAes cifrador;
      std::uint8_t codigo[kLargoAutenticacion];
      if (!cifrador.iniciar(material()) || !cifrador.cifrar(flujo.data(), flujo.size()) ||
          !cifrador.autenticacion(codigo))
        std::abort();
      if (!w.crearEntrada(nombre, material(), ModoEntrada::Sellado) ||
          !w.escribir(TrozoSellado{flujo.data(), flujo.size(), original}))
        return false;
      w.fijarResumen(resumen);
      w.fijarAutenticacion(codigo);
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

#include "zip/generar_zip.h"

#include <algorithm>
#include <thread>

#include "util/archivo_temporal.h"
#include "util/formato.h"
#include "util/ruta_completa.h"
#include "zip/escritura/compresion_paralela.h"
#include "zip/escritura/compresion_un_hilo.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/formato/lista_sumas.h"

namespace {

// Agrega cada archivo bajo origen a w con el prefijo de nombre prefijo, en el orden del recorrido,
// en uno o varios hilos según w; devuelve el primer error.
Estado agregarCarpetaAlZip(EscritorZip& w, const std::string& origen, const std::string& prefijo,
                           const std::string& password) {
  if (w.hilos() > 1) return agregarCarpetaEnParalelo(w, origen, prefijo, password, w.hilos());
  return agregarCarpetaEnUnHilo(w, origen, prefijo, password);
}

// Agrega al final de w la lista "SHA256SUMS.txt" con una línea por cada entrada anterior, escrita
// línea a línea desde los resúmenes que el escritor guardó al completar cada entrada.
Estado agregarListaSumas(EscritorZip& w, const std::string& password) {
  Estado e = w.terminarEntrada();
  if (!e) return e;
  const std::size_t n = w.cuantasEntradas();
  e = w.crearEntrada(kNombreListaSumas, password, ModoEntrada::Deflate);
  for (std::size_t i = 0; e && i < n; i++) {
    std::string linea = lineaSuma(w.resumenEntrada(i), w.nombreEntrada(i));
    e = w.escribir(linea.data(), linea.size());
  }
  return e;
}

}  // namespace

int hilosZipPorOmision() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 1;
  return static_cast<int>(std::min<unsigned>(n, kMaxHilosZip));
}

int hilosZip(int pedidos) {
  if (pedidos <= 0) return hilosZipPorOmision();
  return std::min(pedidos, kMaxHilosZip);
}

Estado generarZIP(const std::string& destino, const std::vector<CarpetaZip>& carpetas,
                  const std::string& password) {
  return generarZIP(destino, carpetas, password, hilosZipPorOmision());
}

Estado generarZIP(const std::string& destino, const std::vector<CarpetaZip>& carpetas,
                  const std::string& password, int hilos, bool viaRapida,
                  std::atomic<std::uint64_t>* leidos) {
  const std::size_t barra = destino.rfind('/');
  const std::string nombreZip = barra == std::string::npos ? destino : destino.substr(barra + 1);
  // Se escribe en un temporal oculto junto al destino y toma su nombre solo al terminar: un
  // proceso que muere a la mitad no deja un archivo cortado con el nombre final.
  Resultado<ArchivoTemporal> temporal = ArchivoTemporal::crear(destino, 0666);
  if (!temporal) {
    return Error{conRutaCompleta(
        formatear("no se pudo crear %s: %s", nombreZip.c_str(), temporal.mensaje().c_str()),
        destino)};
  }
  ArchivoTemporal& archivo = temporal.valor();
  Estado resultado = exito();
  {
    EscritorZip w(archivo.fd(), destino, hilos, viaRapida);
    w.fijarContadorLeidos(leidos);
    for (const CarpetaZip& c : carpetas) {
      resultado = agregarCarpetaAlZip(w, c.origen, c.prefijo, password);
      if (!resultado) break;
    }
    if (resultado) resultado = agregarListaSumas(w, password);
    // Se termina el archivo aunque el recorrido haya fallado; el error del recorrido manda.
    Estado fin = w.cerrar();
    if (resultado) resultado = fin;
  }
  // Ante un error el temporal se borra al salir.
  if (!resultado) return resultado;
  if (Estado puesto = archivo.confirmar(destino, 0666); !puesto)
    return Error{conRutaCompleta(
        formatear("no se pudo crear %s: %s", nombreZip.c_str(), puesto.mensaje().c_str()),
        destino)};
  return exito();
}

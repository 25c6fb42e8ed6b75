// Archivo cifrado con las carpetas dadas y su lista de sumas.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "util/resultado.h"

// Tope de hilos del archivo y de su revisión: con más, la cola de la compresión en paralelo pasa de
// los 64 MB y la escritura en orden ya no deja ganar nada (doc/rendimiento.md).
inline constexpr int kMaxHilosZip = 8;

// Hilos por omisión: uno por núcleo, hasta kMaxHilosZip (uno si no se sabe cuántos hay).
int hilosZipPorOmision();

// Los hilos pedidos (1 a kMaxHilosZip); 0 o menos, los de hilosZipPorOmision.
int hilosZip(int pedidos);

// Una carpeta del archivo: cada archivo bajo origen va como "<prefijo>/<ruta bajo origen>".
struct CarpetaZip {
  std::string origen;
  std::string prefijo;
};

// Escribe el archivo destino (con hilosZipPorOmision hilos de compresión) con
// cada carpeta, en orden, y al final la lista "SHA256SUMS.txt" con el SHA-256 de cada entrada; cada
// entrada cifrada con password. Se escribe en un temporal oculto que toma el nombre final al
// terminar; si falla, no queda nada y se devuelve el primer error ("no se pudo crear <nombre de
// destino>: ..." si no se puede crear o renombrar).
Estado generarZIP(const std::string& destino, const std::vector<CarpetaZip>& carpetas,
                  const std::string& password);
// Igual, con hilos hilos de compresión (1: todo en el hilo que llama). viaRapida falso (solo
// pruebas y benchmarks): también los datos ya comprimidos pasan por Deflate
// (zip/escritura/escritor_zip.h). leidos, si no es nullptr, suma cada byte leído de los archivos de
// las carpetas mientras se leen (al terminar bien, su tamaño total), para mostrar el avance desde
// otro hilo.
Estado generarZIP(const std::string& destino, const std::vector<CarpetaZip>& carpetas,
                  const std::string& password, int hilos, bool viaRapida = true,
                  std::atomic<std::uint64_t>* leidos = nullptr);

// Estadísticas de carpetas: lo que el ZIP archiva y cuenta de ellas y lo que deja fuera.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct [[nodiscard]] EstadisticasDir {
  std::int64_t archivos = 0;
  std::uint64_t bytes = 0;
};

// Cuenta los archivos bajo raiz y su tamaño como los archiva el ZIP: los enlaces a archivos con
// el tamaño del destino, los enlaces a carpetas recorridos salvo los que forman un ciclo; los no
// regulares, los enlaces rotos y lo que no se puede leer no cuentan. Nunca falla.
EstadisticasDir dirStats(const std::string& raiz);

// Un elemento que el ZIP deja fuera y por qué ("no es un archivo regular", "enlace roto" o
// "enlace a una carpeta de su propia ruta").
struct EntradaOmitida {
  std::string ruta;
  std::string motivo;
};

// Lo que el ZIP deja fuera bajo raiz, en el orden del recorrido.
std::vector<EntradaOmitida> entradasOmitidas(const std::string& raiz);

// Estadísticas de carpetas y carpeta de archivos del cliente.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct [[nodiscard]] EstadisticasDir {
  std::int64_t archivos = 0;
  std::uint64_t bytes = 0;
};

// Agrega a nombres las entradas de la carpeta (sin "." ni "..") en orden de bytes;
// devuelve el texto del error si no se puede listar, vacío si no.
std::string listarOrdenado(const std::string& ruta, std::vector<std::string>& nombres);

// Cuenta los archivos y su tamaño bajo raiz sin seguir enlaces a carpetas; los no regulares
// (FIFO, socket, dispositivo o enlace a uno) no cuentan. Nunca falla.
EstadisticasDir dirStats(const std::string& raiz);

// Rutas de los archivos no regulares bajo raiz que dirStats deja fuera, en el mismo orden.
std::vector<std::string> archivosNoRegulares(const std::string& raiz);

// clientesDir/dbName si existe; si no clientesDir/DBNAME (mayúsculas de Unicode); si no, vacío.
std::string resolverCarpetaCliente(const std::string& clientesDir, const std::string& dbName);

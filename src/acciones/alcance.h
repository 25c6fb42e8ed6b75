// Acción alcance: cuántos registros y archivos cubriría una exportación.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "acciones/eliminar.h"
#include "db/modulos.h"

struct TotalModulo {
  std::string Nombre;
  std::int64_t Total = 0;
};

struct [[nodiscard]] ResultadoAlcance {
  std::string DB;
  std::map<std::string, std::vector<TotalModulo>> Alcance;
  std::int64_t ArchivosTotal = 0;
  double PesoMB = 0;
};

// Documento JSON indentado del alcance, sin las claves vacías o en cero.
std::string serializarAlcance(const ResultadoAlcance& r);

// Texto decimal como entero de 64 bits; 0 si no es un entero.
std::int64_t enteroOCero(const std::string& texto);

// Imprime el alcance de los módulos pedidos de la base dbName.
SalidaAccion consultarAlcance(const std::string& dbName, ConjuntoModulos pedidos);

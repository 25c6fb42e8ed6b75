// Lectura de las opciones de la línea de comandos (-x v, -x=v, --x v).
#pragma once

#include <map>
#include <string>
#include <vector>

struct DefinicionOpcion {
  std::string nombre;
  std::string porDefecto;
  std::string descripcion;
};

// Dónde quedó escrito el valor de una opción: args[arg] desde el byte desde.
struct UbicacionValor {
  std::string nombre;
  std::size_t arg = 0;
  std::size_t desde = 0;
};

struct [[nodiscard]] LecturaOpciones {
  enum Desenlace { kOk, kAyuda, kVersion, kError } desenlace = kOk;
  std::map<std::string, std::string> valores;  // cada opción con su último valor o su defecto
  std::string error;                           // la falta, cuando desenlace es kError
  std::vector<UbicacionValor> ubicaciones;     // cada valor leído, en orden
};

// Lee args (sin el nombre del programa) hasta el primer argumento que no sea opción; -h y -help
// piden el listado de uso, -version la versión.
LecturaOpciones leerOpciones(const std::vector<DefinicionOpcion>& defs,
                             const std::vector<std::string>& args);

// Lista de uso: cada opción en orden alfabético con su descripción y su defecto.
std::string listadoUso(const std::string& programa, const std::vector<DefinicionOpcion>& defs);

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

struct [[nodiscard]] LecturaOpciones {
  enum Desenlace { kOk, kAyuda, kError } desenlace = kOk;
  std::map<std::string, std::string> valores;  // cada opción con su último valor o su defecto
  std::string error;                           // la falta, cuando desenlace es kError
};

// Lee args (sin el nombre del programa) hasta el primer argumento que no sea opción.
LecturaOpciones leerOpciones(const std::vector<DefinicionOpcion>& defs,
                             const std::vector<std::string>& args);

// Lista de uso: cada opción en orden alfabético con su descripción y su defecto.
std::string listadoUso(const std::string& programa, const std::vector<DefinicionOpcion>& defs);

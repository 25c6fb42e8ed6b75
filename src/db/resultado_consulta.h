// Resultado de una sentencia: etiquetas de columna y filas de texto.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// Una fila: etiqueta de columna → texto de la celda (NULL es texto vacío).
using Fila = std::unordered_map<std::string, std::string>;

struct [[nodiscard]] ResultadoConsulta {
  std::vector<std::string> cols;  // etiquetas en el orden del resultado
  std::vector<Fila> rows;         // filas en el orden del servidor
};

// Texto de la celda col de la fila; vacío si la fila no tiene esa etiqueta.
inline const std::string& celdaDe(const Fila& fila, const std::string& col) {
  static const std::string vacio;
  auto it = fila.find(col);
  return it == fila.end() ? vacio : it->second;
}

// Verdadero si la etiqueta marca una columna oculta (empieza con "_").
inline bool columnaOculta(const std::string& etiqueta) {
  return !etiqueta.empty() && etiqueta[0] == '_';
}

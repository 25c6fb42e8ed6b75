// Resultado de una sentencia: etiquetas de columna y filas de texto.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Una fila: etiqueta de columna → texto de la celda (NULL es texto vacío). Las celdas van juntas
// en el orden de las columnas: las filas de un resultado grande ocupan poco.
class Fila {
 public:
  using Celda = std::pair<std::string, std::string>;
  Fila() = default;
  // Una etiqueta repetida se queda con su último texto.
  Fila(std::initializer_list<Celda> celdas);

  // El texto de la etiqueta; la agrega vacía si no está.
  std::string& operator[](const std::string& etiqueta);
  // El texto de la etiqueta; std::out_of_range si no está.
  const std::string& at(const std::string& etiqueta) const;
  // El texto de la etiqueta, o nullptr si no está.
  const std::string* buscar(std::string_view etiqueta) const;

  std::size_t size() const { return celdas_.size(); }
  bool empty() const { return celdas_.empty(); }
  void reserve(std::size_t n) { celdas_.reserve(n); }
  std::vector<Celda>::const_iterator begin() const { return celdas_.begin(); }
  std::vector<Celda>::const_iterator end() const { return celdas_.end(); }

  // Mismas etiquetas con los mismos textos, en cualquier orden.
  friend bool operator==(const Fila& a, const Fila& b);

 private:
  std::vector<Celda> celdas_;
};

struct [[nodiscard]] ResultadoConsulta {
  std::vector<std::string> cols;  // etiquetas en el orden del resultado
  std::vector<Fila> rows;         // filas en el orden del servidor
};

// Texto de la celda col de la fila; vacío si la fila no tiene esa etiqueta.
inline const std::string& celdaDe(const Fila& fila, const std::string& col) {
  static const std::string vacio;
  const std::string* texto = fila.buscar(col);
  return texto ? *texto : vacio;
}

// Verdadero si la etiqueta marca una columna oculta (empieza con "_").
inline bool columnaOculta(const std::string& etiqueta) {
  return !etiqueta.empty() && etiqueta[0] == '_';
}

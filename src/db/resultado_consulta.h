// Resultado de una sentencia: etiquetas de columna y filas de texto.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Una fila: etiqueta de columna → texto de la celda (NULL es texto vacío). Las filas de un
// resultado comparten sus etiquetas y guardan solo sus textos: un resultado grande ocupa poco.
class Fila {
 public:
  using Celda = std::pair<std::string, std::string>;
  using Etiquetas = std::shared_ptr<const std::vector<std::string>>;
  Fila() = default;
  // Una etiqueta repetida se queda con su último texto.
  Fila(std::initializer_list<Celda> celdas);
  // Las etiquetas (distintas) compartidas y un texto por etiqueta, en el mismo orden.
  Fila(Etiquetas etiquetas, std::vector<std::string> textos);

  // El texto de la etiqueta; la agrega vacía si no está (esta fila deja de compartir etiquetas).
  std::string& operator[](const std::string& etiqueta);
  // El texto de la etiqueta; std::out_of_range si no está.
  const std::string& at(const std::string& etiqueta) const;
  // El texto de la etiqueta, o nullptr si no está.
  const std::string* buscar(std::string_view etiqueta) const;

  std::size_t size() const { return textos_.size(); }
  bool empty() const { return textos_.empty(); }
  // La etiqueta y el texto de la celda i, en el orden de las columnas.
  const std::string& etiqueta(std::size_t i) const { return (*etiquetas_)[i]; }
  const std::string& texto(std::size_t i) const { return textos_[i]; }

  // Mismas etiquetas con los mismos textos, en cualquier orden.
  friend bool operator==(const Fila& a, const Fila& b);

 private:
  Etiquetas etiquetas_;
  std::vector<std::string> textos_;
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

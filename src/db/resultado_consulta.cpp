/*
 * Implements a row as labels shared between rows plus its own texts, matched by position. Lookups
 * scan the labels in order, and the first match wins. Both lists must keep the same length.
 */
#include "db/resultado_consulta.h"

#include <stdexcept>

Fila::Fila(std::initializer_list<Celda> celdas) {
  for (const auto& [etiqueta, texto] : celdas) (*this)[etiqueta] = texto;
}

Fila::Fila(Etiquetas etiquetas, std::vector<std::string> textos)
    : etiquetas_(std::move(etiquetas)), textos_(std::move(textos)) {
  // An empty row may lack labels, but this constructor demands them, even with no texts.
  if (!etiquetas_ || etiquetas_->size() != textos_.size())
    throw std::invalid_argument("Fila: una etiqueta por texto");
}

std::string& Fila::operator[](const std::string& etiqueta) {
  for (std::size_t i = 0; i < textos_.size(); ++i)
    if ((*etiquetas_)[i] == etiqueta) return textos_[i];
  // Copies the labels before adding one, so other rows sharing them do not change.
  auto nuevas = etiquetas_ ? std::make_shared<std::vector<std::string>>(*etiquetas_)
                           : std::make_shared<std::vector<std::string>>();
  nuevas->push_back(etiqueta);
  etiquetas_ = std::move(nuevas);
  return textos_.emplace_back();
}

const std::string& Fila::at(const std::string& etiqueta) const {
  const std::string* texto = buscar(etiqueta);
  if (!texto) throw std::out_of_range("Fila::at: " + etiqueta);
  return *texto;
}

const std::string* Fila::buscar(std::string_view etiqueta) const {
  for (std::size_t i = 0; i < textos_.size(); ++i)
    if ((*etiquetas_)[i] == etiqueta) return &textos_[i];
  return nullptr;
}

bool operator==(const Fila& a, const Fila& b) {
  // Equal sizes and distinct labels make checking one direction enough.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string* otro = b.buscar(a.etiqueta(i));
    if (!otro || *otro != a.texto(i)) return false;
  }
  return true;
}

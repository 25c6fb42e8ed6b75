#include "db/resultado_consulta.h"

#include <stdexcept>

Fila::Fila(std::initializer_list<Celda> celdas) {
  celdas_.reserve(celdas.size());
  for (const auto& [etiqueta, texto] : celdas) (*this)[etiqueta] = texto;
}

std::string& Fila::operator[](const std::string& etiqueta) {
  for (auto& c : celdas_)
    if (c.first == etiqueta) return c.second;
  return celdas_.emplace_back(etiqueta, std::string()).second;
}

const std::string& Fila::at(const std::string& etiqueta) const {
  const std::string* texto = buscar(etiqueta);
  if (!texto) throw std::out_of_range("Fila::at: " + etiqueta);
  return *texto;
}

const std::string* Fila::buscar(std::string_view etiqueta) const {
  for (const auto& c : celdas_)
    if (c.first == etiqueta) return &c.second;
  return nullptr;
}

bool operator==(const Fila& a, const Fila& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [etiqueta, texto] : a) {
    const std::string* otro = b.buscar(etiqueta);
    if (!otro || *otro != texto) return false;
  }
  return true;
}

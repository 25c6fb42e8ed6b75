// Lectura de objetos JSON conservando el orden y los duplicados de sus claves.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "util/resultado.h"

struct [[nodiscard]] ObjetoJson {
  std::vector<std::pair<std::string, nlohmann::json>> miembros;  // en el orden del texto
};

// Lee un documento que debe ser un objeto (o null); error con el texto del analizador si no.
Resultado<ObjetoJson> leerObjetoJson(const std::string& texto, const std::string& destino);

// Verdadero si las claves coinciden sin distinguir mayúsculas de minúsculas ASCII.
bool mismaClave(const std::string& a, const std::string& b);

// Nombre del tipo JSON de un valor, para los mensajes.
std::string tipoJson(const nlohmann::json& v);

// Decodifican un valor en destino; null lo deja igual (las listas quedan ausentes);
// un tipo que no corresponde da error que nombra el campo.
Estado decodificarValor(const nlohmann::json& v, const std::string& campo, std::string& destino);
Estado decodificarValor(const nlohmann::json& v, const std::string& campo, std::int64_t& destino);
Estado decodificarValor(const nlohmann::json& v, const std::string& campo, double& destino);
Estado decodificarValor(const nlohmann::json& v, const std::string& campo,
                        std::optional<std::vector<std::string>>& destino);
Estado decodificarValor(const nlohmann::json& v, const std::string& campo,
                        std::optional<std::vector<std::int64_t>>& destino);

// Un campo de un registro R leído de JSON: su clave y el miembro que recibe el valor, o una
// función que decodifica un valor compuesto.
template <class R>
struct CampoJson {
  std::string clave;
  std::variant<std::string R::*, std::int64_t R::*, double R::*,
               std::optional<std::vector<std::string>> R::*,
               std::optional<std::vector<std::int64_t>> R::*, Estado (*)(const nlohmann::json&, R&)>
      destino;
};

// Decodifica v en el campo de clave (coincidencia exacta o sin mayúsculas); una clave que no
// está en campos no hace nada. prefijo antecede la clave en los mensajes ("db.").
template <class R>
Estado decodificarCampo(const std::vector<CampoJson<R>>& campos, const std::string& clave,
                        const nlohmann::json& v, R& registro, const std::string& prefijo = "") {
  const CampoJson<R>* campo = nullptr;
  for (const auto& c : campos)
    if (c.clave == clave) campo = &c;
  if (!campo)
    for (const auto& c : campos)
      if (!campo && mismaClave(c.clave, clave)) campo = &c;
  if (!campo) return exito();
  return std::visit(
      [&](auto destino) -> Estado {
        if constexpr (std::is_pointer_v<decltype(destino)>) {
          return destino(v, registro);
        } else {
          return decodificarValor(v, prefijo + campo->clave, registro.*destino);
        }
      },
      campo->destino);
}

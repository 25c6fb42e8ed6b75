// Lectura de objetos JSON conservando el orden y los duplicados de sus claves.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/resultado.h"

struct ObjetoJson {
  bool nulo = false;                                             // el documento era null
  std::vector<std::pair<std::string, nlohmann::json>> miembros;  // en el orden del texto
};

// Lee un documento que debe ser un objeto (o null); error con el texto del analizador si no.
Resultado<ObjetoJson> leerObjetoJson(const std::string& texto, const std::string& destino);

// Verdadero si las claves coinciden sin distinguir mayúsculas de minúsculas ASCII.
bool mismaClave(const std::string& a, const std::string& b);

// Índice del campo que corresponde a clave: coincidencia exacta o sin mayúsculas; -1 si ninguno.
int campoDeClave(const std::string& clave, const std::vector<std::string>& campos);

// Nombre del tipo JSON de un valor, para los mensajes.
std::string tipoJson(const nlohmann::json& v);

// Decodifican un valor en destino; null lo deja igual (las listas quedan ausentes);
// un tipo que no corresponde da error que nombra el campo.
Estado decodificarTexto(const nlohmann::json& v, const std::string& campo, std::string& destino);
Estado decodificarEntero(const nlohmann::json& v, const std::string& campo, std::int64_t& destino);
Estado decodificarDoble(const nlohmann::json& v, const std::string& campo, double& destino);
Estado decodificarListaTextos(const nlohmann::json& v, const std::string& campo,
                              std::optional<std::vector<std::string>>& destino);
Estado decodificarListaEnteros(const nlohmann::json& v, const std::string& campo,
                               std::optional<std::vector<std::int64_t>>& destino);

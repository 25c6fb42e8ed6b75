// Códigos de médico de la opción -medic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/resultado.h"

// Lista de códigos (vacíos y "0" se omiten); error "Error: ID de médico inválido: %q".
Resultado<std::vector<std::int64_t>> parsearMedicos(const std::string& medicStr);

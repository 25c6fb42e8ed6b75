// Exportación completa de una base de datos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Exporta los módulos pedidos; todo error termina el proceso por logFatal.
void exportarExpedientes(const std::string& dbName, const std::vector<std::string>& modulos,
                         const std::vector<std::int64_t>& medicoIDs, const std::string& password);

// Un intento de conexión TCP solo para saber por qué falla la del cliente de MySQL.
#pragma once

#include <string>

// 0 si se pudo conectar a host:puerto en segundos; si no, el errno del último intento
// (ETIMEDOUT al vencer el límite) o el código negativo de getaddrinfo.
int codigoAlConectarTcp(const std::string& host, unsigned puerto, unsigned segundos);

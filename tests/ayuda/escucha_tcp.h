// Un socket que escucha en una dirección de las pruebas, para los servidores de mentira.
#pragma once

#include <string>

// Socket TCP que escucha en ip:puerto (SO_REUSEADDR, cola de 16); -1 si no se pudo.
int escucharTcp(const std::string& ip, int puerto);

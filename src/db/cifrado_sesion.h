// Cifrado de la conexión según la sesión del servidor.
#pragma once

#include <string>

#include "db/conexion.h"
#include "util/resultado.h"

// Pregunta a la sesión (por el ejecutor, que registra la sentencia) su protocolo y su cifrado:
// "<protocolo>, <cifrado>" (como "TLSv1.3, TLS_AES_256_GCM_SHA384") o "ninguno" sin TLS.
Resultado<std::string> cifradoDeLaSesion(ConexionDB& db);

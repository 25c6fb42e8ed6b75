// Conexión TCP con un límite de espera, para la sonda del certificado y para saber por qué falla
// la del cliente de MySQL.
#pragma once

#include <string>

#include "util/descriptor_archivo.h"

// Lo que dio conectar: el socket conectado (no bloqueante) si codigo es 0.
struct ConexionTcp {
  DescriptorArchivo fd;
  int codigo = 0;  // errno del último intento (ETIMEDOUT al vencer), o el negativo de getaddrinfo
};

// Conecta a host:puerto probando cada dirección, cada una con segundos de límite.
ConexionTcp conectarTcpConLimite(const std::string& host, unsigned puerto, unsigned segundos);

// 0 si se pudo conectar a host:puerto en segundos; si no, el errno del último intento
// (ETIMEDOUT al vencer el límite) o el código negativo de getaddrinfo.
int codigoAlConectarTcp(const std::string& host, unsigned puerto, unsigned segundos);

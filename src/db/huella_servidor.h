// Certificado del servidor MySQL visto por una conexión de sondeo, antes de dar credenciales.
#pragma once

#include <string>

#include "util/resultado.h"

// Abre por TCP una conexión aparte con host:puerto, lee el saludo del servidor, pide TLS como lo
// pide el cliente MySQL y completa el saludo TLS; con rutaCA no vacía exige un certificado que
// verifique contra esa CA (sin mirar a qué host nombra). Con el certificado ya visto (y
// verificado), termina la entrada con el usuario vacío y sin clave, para que el servidor no la
// cuente como error de saludo; nunca envía el usuario ni la clave configurados. Cada espera de la
// red dura a lo más segundos. Devuelve la huella SHA-1 del certificado en hexadecimal, o el error:
// servidor que no ofrece TLS, certificado que no verifica, falla de red o del saludo TLS.
Resultado<std::string> huellaCertificadoServidor(const std::string& host, unsigned puerto,
                                                 unsigned segundos, const std::string& rutaCA);

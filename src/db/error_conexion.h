// Lo que se añade al texto del cliente de MySQL cuando una conexión no se abre: el servidor y, si
// el texto trae un código de error del sistema, lo que significa.
#pragma once

#include <string>

#include <optional>

// El código del sistema que trae el texto del cliente: un "(N)" al final o un "system error: N".
std::optional<int> codigoDelTextoCliente(const std::string& textoCliente);

// textoCliente seguido de " (servidor host:puerto)" o, con un código conocido (codigo, o si no el
// del texto), de " (servidor host:puerto: <significado>)". El texto del cliente queda al inicio.
std::string errorConexionConServidor(const std::string& textoCliente, const std::string& host,
                                     unsigned puerto, std::optional<int> codigo = std::nullopt);

// El significado en español de un código de error del sistema (errno, o los negativos de
// getaddrinfo que da el cliente al resolver el nombre); vacío si no es uno conocido.
std::string significadoErrorSistema(int codigo);

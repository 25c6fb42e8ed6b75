/*
 * Extracts a system error number from the MySQL client's message and appends the server and the
 * meaning of that number. errorConexionConServidor uses the code it is given, or else the one
 * codigoDelTextoCliente finds, and significadoErrorSistema translates it; an unknown code just
 * leaves the meaning out.
 */
#include "db/error_conexion.h"

#include <netdb.h>

#include <cctype>
#include <cerrno>
#include <optional>

std::optional<int> codigoDelTextoCliente(const std::string& texto) {
  auto numero = [&](std::size_t desde, std::size_t hasta) -> std::optional<int> {
    std::size_t i = desde;
    if (i < hasta && texto[i] == '-') ++i;
    // The six-character limit, sign included, keeps std::stoi within int; a lone "-" or an empty
    // range gives no number.
    if (i == hasta || hasta - desde > 6) return std::nullopt;
    for (std::size_t j = i; j < hasta; ++j)
      if (!std::isdigit(static_cast<unsigned char>(texto[j]))) return std::nullopt;
    return std::stoi(texto.substr(desde, hasta - desde));
  };
  if (texto.size() >= 3 && texto.back() == ')') {
    std::size_t abre = texto.rfind('(');
    if (abre != std::string::npos) {
      // A message ending in "(111)" gives 111; if the parentheses hold anything else, the search
      // goes on with the marker below.
      if (auto n = numero(abre + 1, texto.size() - 1)) return n;
    }
  }
  const std::string marca = "system error: ";
  std::size_t p = texto.rfind(marca);
  if (p != std::string::npos) {
    std::size_t desde = p + marca.size(), hasta = desde;
    // The sign counts only in first place, so "system error: -2, x" stops at the comma and gives
    // -2.
    while (hasta < texto.size() && (std::isdigit(static_cast<unsigned char>(texto[hasta])) ||
                                    (hasta == desde && texto[hasta] == '-')))
      ++hasta;
    return numero(desde, hasta);
  }
  return std::nullopt;
}

std::string significadoErrorSistema(int codigo) {
  switch (codigo) {
    case ECONNREFUSED:
      return "conexión rechazada: nadie escucha en ese puerto";
    case ETIMEDOUT:
      return "se agotó el tiempo de espera";
    // El cliente conecta sin bloquear y da este código tanto si se rechaza como si vence el
    // límite; conectarDB lo cambia por el de verdad.
    case EINPROGRESS:
      return "la conexión no se completó";
    case EHOSTUNREACH:
      return "no hay ruta hasta el host";
    case ENETUNREACH:
      return "la red no está al alcance";
    case ECONNRESET:
      return "el servidor cerró la conexión";
    // glibc's EAI_ values are negative, so they cannot clash with the positive errno cases above.
    case EAI_NONAME:
      return "nombre de host desconocido";
    case EAI_AGAIN:
      return "falla temporal al resolver el nombre de host";
    default:
      return "";
  }
}

std::string errorConexionConServidor(const std::string& textoCliente, const std::string& host,
                                     unsigned puerto, std::optional<int> codigo) {
  std::string servidor = "servidor " + host + ":" + std::to_string(puerto);
  if (!codigo) codigo = codigoDelTextoCliente(textoCliente);
  if (codigo) {
    std::string significado = significadoErrorSistema(*codigo);
    if (!significado.empty()) servidor += ": " + significado;
  }
  return textoCliente + " (" + servidor + ")";
}

#include "db/config.h"

#include <vector>

#include "util/archivos.h"
#include "util/json_lector.h"

DsnMySQL ConfigDB::dsn(const std::string& dbName) const {
  return DsnMySQL{Usuario, Password, Host, 3306, dbName};
}

namespace {

using json = nlohmann::json;

// Mezcla el objeto "db" sobre las credenciales por omisión.
Estado decodificarConfigDB(const json& v, ConfigDB& db) {
  if (v.is_null()) return exito();
  if (!v.is_object()) {
    return Error{"json: no se puede decodificar " + tipoJson(v) +
                 " en el campo \"db\" de tipo ConfigDB"};
  }
  static const std::vector<std::string> campos = {"usuario", "password", "host"};
  for (const auto& [clave, valor] : v.items()) {
    Estado r = exito();
    switch (campoDeClave(clave, campos)) {
      case 0:
        r = decodificarTexto(valor, "db.usuario", db.Usuario);
        break;
      case 1:
        r = decodificarTexto(valor, "db.password", db.Password);
        break;
      case 2:
        r = decodificarTexto(valor, "db.host", db.Host);
        break;
      default:
        break;
    }
    if (!r) return r;
  }
  return exito();
}

}  // namespace

Resultado<Config> decodificarConfig(const std::string& texto) {
  auto objeto = leerObjetoJson(texto, "Config");
  if (!objeto) return objeto.error();
  Config c;
  static const std::vector<std::string> campos = {"db", "central", "limite_memoria_mb",
                                                  "clientes_dir"};
  for (const auto& [clave, valor] : objeto.valor().miembros) {
    Estado r = exito();
    switch (campoDeClave(clave, campos)) {
      case 0:
        r = decodificarConfigDB(valor, c.DB);
        break;
      case 1:
        r = decodificarTexto(valor, "central", c.Central);
        break;
      case 2:
        r = decodificarEntero(valor, "limite_memoria_mb", c.LimiteMemoriaMB);
        break;
      case 3:
        r = decodificarTexto(valor, "clientes_dir", c.ClientesDir);
        break;
      default:
        break;
    }
    if (!r) return r.error();
  }
  return c;
}

Resultado<Config> cargarConfigDe(const std::string& ruta) {
  auto texto = leerArchivoCompleto(ruta);
  if (!texto) return Error{"no se pudo leer " + ruta + ": " + texto.mensaje()};
  auto c = decodificarConfig(texto.valor());
  if (!c) return Error{"error al parsear " + ruta + ": " + c.mensaje()};
  return c;
}

Resultado<Config> cargarConfig() {
  return cargarConfigDe("config.json");
}

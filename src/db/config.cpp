#include "db/config.h"

#include <vector>

#include "util/archivos.h"
#include "util/json_lector.h"

DsnMySQL ConfigDB::dsn(const std::string& dbName) const {
  return DsnMySQL{Usuario, Password, Host, 3306, dbName, static_cast<unsigned>(SegundosConexion)};
}

namespace {

using json = nlohmann::json;

// Mezcla el objeto "db" sobre las credenciales por omisión.
Estado decodificarConfigDB(const json& v, Config& c) {
  if (v.is_null()) return exito();
  if (!v.is_object()) {
    return Error{"json: no se puede decodificar " + tipoJson(v) +
                 " en el campo \"db\" de tipo ConfigDB"};
  }
  static const std::vector<CampoJson<ConfigDB>> campos = {
      {"usuario", &ConfigDB::Usuario},
      {"password", &ConfigDB::Password},
      {"host", &ConfigDB::Host},
      {"segundos_conexion", &ConfigDB::SegundosConexion},
  };
  for (const auto& [clave, valor] : v.items()) {
    Estado r = decodificarCampo(campos, clave, valor, c.DB, "db.");
    if (!r) return r;
  }
  if (c.DB.SegundosConexion < 1 || c.DB.SegundosConexion > kMaxSegundosConexion) {
    return Error{"db.segundos_conexion debe estar entre 1 y " +
                 std::to_string(kMaxSegundosConexion)};
  }
  return exito();
}

}  // namespace

Resultado<Config> decodificarConfig(const std::string& texto) {
  auto objeto = leerObjetoJson(texto, "Config");
  if (!objeto) return objeto.error();
  static const std::vector<CampoJson<Config>> campos = {
      {"db", &decodificarConfigDB},
      {"central", &Config::Central},
      {"limite_memoria_mb", &Config::LimiteMemoriaMB},
      {"clientes_dir", &Config::ClientesDir},
  };
  Config c;
  for (const auto& [clave, valor] : objeto.valor().miembros) {
    Estado r = decodificarCampo(campos, clave, valor, c);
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

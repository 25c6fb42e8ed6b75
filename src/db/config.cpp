/*
 * Reads the JSON settings over the defaults, checks them and turns the "db" part into a connection
 * description. cargarConfigDe reads the file, passes its text to decodificarConfig and then has
 * revisarArchivosConfigDB try the files it names; each step runs only if the one before succeeded.
 * Field tables map JSON keys to a member or to a decoding function, and they all fill the same
 * Config. ConfigDB::dsn relies on the ranges checked on the way, so a ConfigDB filled by hand must
 * respect them too.
 */
#include "db/config.h"

#include <vector>

#include "db/consulta_lote.h"
#include "util/archivos.h"
#include "util/json_lector.h"
#include "util/ruta_completa.h"

namespace {

struct NombreModo {
  ModoTls modo;
  const char* nombre;
};

// Used both to read "tls" and to name the mode in messages, so every ModoTls value needs a row
// here; without it nombreModoTls gives an empty string.
constexpr NombreModo kModosTls[] = {
    {ModoTls::Desactivado, "desactivado"},
    {ModoTls::Preferido, "preferido"},
    {ModoTls::Requerido, "requerido"},
    {ModoTls::VerificarCA, "verificar_ca"},
    {ModoTls::VerificarIdentidad, "verificar_identidad"},
};

}  // namespace

const char* nombreModoTls(ModoTls modo) {
  for (const auto& m : kModosTls)
    if (m.modo == modo) return m.nombre;
  return "";
}

DsnMySQL ConfigDB::dsn(const std::string& dbName) const {
  DsnMySQL d;
  d.usuario = Usuario;
  d.password = Password;
  d.host = Host;
  // The cast keeps the value only because revisarConfigDB limits it to 1 to 65535; with a 32-bit
  // unsigned, -1 would turn into 4294967295.
  d.puerto = static_cast<unsigned>(Puerto);
  d.base = dbName;
  d.segundosConexion = static_cast<unsigned>(SegundosConexion);
  d.tls = Tls;
  d.tlsCA = TlsCA;
  d.tlsCertificado = TlsCertificado;
  d.tlsClave = TlsClave;
  d.clavePublicaServidor = ClavePublicaServidor;
  d.pedirClavePublica = PedirClavePublicaServidor;
  return d;
}

namespace {

using json = nlohmann::json;

// "tls": uno de los nombres de kModosTls; null deja el modo como estaba.
Estado decodificarModoTls(const json& v, ConfigDB& db) {
  std::string nombre;
  Estado r = decodificarValor(v, "db.tls", nombre);
  // Null has to leave here: it names no mode, and going on would end in the error after the loop.
  if (!r || v.is_null()) return r;
  for (const auto& m : kModosTls) {
    if (nombre == m.nombre) {
      db.Tls = m.modo;
      return exito();
    }
  }
  return Error{
      "db.tls debe ser \"desactivado\", \"preferido\", \"requerido\", \"verificar_ca\" o "
      "\"verificar_identidad\""};
}

// "pedir_clave_publica_servidor": true o false; null lo deja como estaba.
Estado decodificarPedirClave(const json& v, ConfigDB& db) {
  if (v.is_null()) return exito();
  // Nothing is converted: 1 or "true" is an error, and only a JSON boolean is taken.
  if (!v.is_boolean()) {
    return Error{"json: no se puede decodificar " + tipoJson(v) +
                 " en el campo \"db.pedir_clave_publica_servidor\" de tipo bool"};
  }
  db.PedirClavePublicaServidor = v.get<bool>();
  return exito();
}

// Reglas entre las claves de "db" que no dependen de los archivos.
Estado revisarConfigDB(const ConfigDB& db) {
  if (db.SegundosConexion < 1 || db.SegundosConexion > kMaxSegundosConexion) {
    return Error{"db.segundos_conexion debe estar entre 1 y " +
                 std::to_string(kMaxSegundosConexion)};
  }
  if (db.Puerto < 1 || db.Puerto > 65535) return Error{"db.puerto debe estar entre 1 y 65535"};
  // Certificate and key go together: both empty is valid, one alone is an error, whatever the TLS
  // mode.
  if (!db.TlsCertificado.empty() && db.TlsClave.empty()) {
    return Error{"db.tls_certificado necesita db.tls_clave"};
  }
  if (db.TlsCertificado.empty() && !db.TlsClave.empty()) {
    return Error{"db.tls_clave necesita db.tls_certificado"};
  }
  if ((db.Tls == ModoTls::VerificarCA || db.Tls == ModoTls::VerificarIdentidad) &&
      db.TlsCA.empty()) {
    return Error{std::string("db.tls \"") + nombreModoTls(db.Tls) + "\" necesita db.tls_ca"};
  }
  return exito();
}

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
      {"puerto", &ConfigDB::Puerto},
      {"tls", &decodificarModoTls},
      {"tls_ca", &ConfigDB::TlsCA},
      {"tls_certificado", &ConfigDB::TlsCertificado},
      {"tls_clave", &ConfigDB::TlsClave},
      {"clave_publica_servidor", &ConfigDB::ClavePublicaServidor},
      {"pedir_clave_publica_servidor", &decodificarPedirClave},
  };
  // Only the keys present are written, so the rest keep what c.DB already had. With "db" given
  // twice, a host in the first and a puerto in the second both remain.
  for (const auto& [clave, valor] : v.items()) {
    Estado r = decodificarCampo(campos, clave, valor, c.DB, "db.");
    if (!r) return r;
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
      {"hilos_archivo", &Config::HilosArchivo},
      {"pacientes_por_lote", &Config::PacientesPorLote},
      {"hilos_dibujo", &Config::HilosDibujo},
  };
  Config c;
  for (const auto& [clave, valor] : objeto.valor().miembros) {
    Estado r = decodificarCampo(campos, clave, valor, c);
    if (!r) return r.error();
  }
  // Las reglas se revisan con el objeto entero ("db" puede repetirse y mezclarse).
  Estado r = revisarConfigDB(c.DB);
  if (!r) return r.error();
  if (c.HilosArchivo < 0 || c.HilosArchivo > kMaxHilosArchivo)
    return Error{"hilos_archivo debe estar entre 0 y " + std::to_string(kMaxHilosArchivo)};
  // The comparison is made in 64 bits, the width of the member, so a number above the limit is
  // refused before anything can narrow it.
  if (c.PacientesPorLote < 0 || c.PacientesPorLote > std::int64_t{kMaxPacientesPorLote})
    return Error{"pacientes_por_lote debe estar entre 0 y " + std::to_string(kMaxPacientesPorLote)};
  if (c.HilosDibujo < 0 || c.HilosDibujo > kMaxHilosDibujo)
    return Error{"hilos_dibujo debe estar entre 0 y " + std::to_string(kMaxHilosDibujo)};
  return c;
}

Estado revisarArchivosConfigDB(const ConfigDB& db) {
  const std::pair<const char*, const std::string*> archivos[] = {
      {"db.tls_ca", &db.TlsCA},
      {"db.tls_certificado", &db.TlsCertificado},
      {"db.tls_clave", &db.TlsClave},
      {"db.clave_publica_servidor", &db.ClavePublicaServidor},
  };
  for (const auto& [clave, ruta] : archivos) {
    if (ruta->empty()) continue;
    // The content is read only to prove that it can be; it is then dropped and its format is not
    // looked at. The TLS mode is not considered, so even with "desactivado" a tls_ca that cannot
    // be read stops the load.
    auto contenido = leerArchivoCompleto(*ruta);
    if (!contenido)
      return Error{std::string("no se pudo leer ") + clave + ": " + contenido.mensaje()};
  }
  return exito();
}

Resultado<Config> cargarConfigDe(const std::string& ruta) {
  auto texto = leerArchivoCompleto(ruta);
  if (!texto) return Error{"no se pudo leer " + ruta + ": " + texto.mensaje()};
  auto c = decodificarConfig(texto.valor());
  // The prefix tells which stage failed: reading the file, parsing it or checking its values, or,
  // further down, reading a file it names.
  if (!c) return Error{conRutaCompleta("error al parsear " + ruta + ": " + c.mensaje(), ruta)};
  Estado archivos = revisarArchivosConfigDB(c.valor().DB);
  if (!archivos) return Error{"error en " + ruta + ": " + archivos.mensaje()};
  return c;
}

Resultado<Config> cargarConfig() {
  return cargarConfigDe("config.json");
}

/*
 * Turns the command line into a checked Parametros, or into a FinAnticipado with the exit code and
 * the text to show. leerParametros drives it: the arguments are read against definiciones, the
 * action name is looked up in kAcciones, and leerValoresDeAccion then requires only what that
 * action uses. The first failure ends the reading. ocultarPassword is a separate path that reads
 * the same arguments again to find the password bytes in argv.
 */
#include "cli/parametros.h"

#include <cctype>
#include <optional>

#include "cli/medicos.h"
#include "cli/opciones.h"
#include "cli/version.h"
#include "run/archivos_propios.h"

namespace {

// Built on the first call and then shared. leerParametros and ocultarPassword must read with the
// same table, or the password could be located differently from how it was accepted.
const std::vector<DefinicionOpcion>& definiciones() {
  static const std::vector<DefinicionOpcion> defs = {
      {"accion", "",
       "acción a ejecutar: estatus, exportar, alcance, eliminar, verificar (revisa el ZIP y su "
       "SHA256SUMS.txt)"},
      {"db", "", "nombre de la base de datos"},
      {"modulos", "", "módulos a exportar separados por coma"},
      {"medic", "0", "Codigo médico"},
      {"password", "", "contraseña para los ZIPs exportados"},
  };
  return defs;
}

// Cada acción con su nombre en -accion.
struct NombreAccion {
  const char* nombre;
  Accion accion;
};
// Searched by name and by value. A new Accion needs a row here, or no -accion text reaches it and
// nombreAccion gives an empty string; the action lists in the error texts are written separately.
constexpr NombreAccion kAcciones[] = {{"estatus", Accion::Estatus},
                                      {"exportar", Accion::Exportar},
                                      {"alcance", Accion::Alcance},
                                      {"eliminar", Accion::Eliminar},
                                      {"verificar", Accion::Verificar}};

std::optional<Accion> accionDeNombre(const std::string& nombre) {
  for (const NombreAccion& a : kAcciones)
    if (nombre == a.nombre) return a.accion;
  return std::nullopt;
}

std::string nombreAccion(Accion accion) {
  for (const NombreAccion& a : kAcciones)
    if (accion == a.accion) return a.nombre;
  return "";
}

FinAnticipado fin(int codigo, std::string mensaje) {
  return {codigo, std::move(mensaje), false};
}

// Comprobaciones de -db comunes a exportar, alcance, eliminar y verificar.
bool revisarDB(const std::string& db, Accion accion, FinAnticipado& f) {
  if (db.empty()) {
    f = fin(1, "Error: -db requerido para " + nombreAccion(accion) + "\n");
    return false;
  }
  if (!nombreDBValido(db)) {
    f = fin(1, "Error: -db contiene caracteres inválidos\n");
    return false;
  }
  // exportaciones/<db>.zip es el archivo de la base <db>.
  if (terminaEnZip(db)) {
    f = fin(1,
            "Error: -db no puede terminar en \".zip\": ese nombre es el del archivo de otra "
            "exportación\n");
    return false;
  }
  return true;
}

// Lee de op los valores que usa p.accion y los revisa; el primer error, si hay.
std::optional<FinAnticipado> leerValoresDeAccion(LecturaOpciones& op, Parametros& p) {
  const std::string& modulosTexto = op.valores["modulos"];
  p.textosModulos = cortarModulos(modulosTexto);

  FinAnticipado f;
  // Checks run in the order db, modulos, password, medic, so a call missing both -modulos and
  // -password is told only about -modulos.
  if (p.accion == Accion::Exportar) {
    p.db = op.valores["db"];
    if (!revisarDB(p.db, p.accion, f)) return f;
    if (modulosTexto.empty()) return fin(1, "Error: -modulos requerido para exportar\n");
    p.password = op.valores["password"];
    if (p.password.empty()) return fin(1, "Error: -password requerido para exportar\n");
    Resultado<std::vector<std::int64_t>> ids = parsearMedicos(op.valores["medic"]);
    if (!ids) return fin(1, ids.mensaje() + "\n");
    p.medicoIDs = ids.valor();
    // Stored without testing it: leerParametros can succeed while modulos holds an error, so the
    // caller has to look before using its value.
    p.modulos = validarModulos(p.textosModulos);
  } else if (p.accion == Accion::Alcance || p.accion == Accion::Eliminar) {
    p.db = op.valores["db"];
    if (!revisarDB(p.db, p.accion, f)) return f;
    if (p.accion == Accion::Alcance) p.modulos = modulosAlcance(p.textosModulos);
  } else if (p.accion == Accion::Verificar) {
    p.db = op.valores["db"];
    if (!revisarDB(p.db, p.accion, f)) return f;
    p.password = op.valores["password"];
    if (p.password.empty()) return fin(1, "Error: -password requerido para verificar\n");
  }
  return std::nullopt;
}

}  // namespace

bool nombreDBValido(const std::string& db) {
  if (db == "." || db == ".." || esArchivoPropio(db)) return false;
  return db.find_first_of("/?&#") == std::string::npos;
}

bool terminaEnZip(const std::string& db) {
  if (db.size() < 4) return false;
  std::string fin = db.substr(db.size() - 4);
  // The cast is needed because tolower is undefined for negative values other than EOF, which a
  // plain char can hold. "Base.ZIP" ends up compared as ".zip" and matches.
  for (char& c : fin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return fin == ".zip";
}

std::vector<std::string> cortarModulos(const std::string& texto) {
  std::vector<std::string> r;
  if (texto.empty()) return r;
  std::size_t i = 0;
  // Empty pieces are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and "", since substr
  // at the very end is valid.
  while (true) {
    std::size_t coma = texto.find(',', i);
    if (coma == std::string::npos) {
      r.push_back(texto.substr(i));
      break;
    }
    r.push_back(texto.substr(i, coma - i));
    i = coma + 1;
  }
  return r;
}

void ocultarPassword(int argc, char** argv) {
  if (argc < 2) return;
  std::vector<std::string> args(argv + 1, argv + argc);
  LecturaOpciones op = leerOpciones(definiciones(), args);
  for (const auto& u : op.ubicaciones) {
    if (u.nombre != "password") continue;
    // args leaves out the program name, so its element u.arg is argv[1 + u.arg], and u.desde skips
    // what precedes the value. Writing stops at the terminator, so the length does not change.
    for (char* c = argv[1 + u.arg] + u.desde; *c != '\0'; ++c) *c = 'x';
  }
}

std::variant<Parametros, FinAnticipado> leerParametros(const std::vector<std::string>& args) {
  const auto& defs = definiciones();
  LecturaOpciones op = leerOpciones(defs, args);
  // Exit codes: 0 for help and version, 2 for arguments the option reader rejects, 1 for missing
  // or wrong values.
  if (op.desenlace == LecturaOpciones::kAyuda) return fin(0, listadoUso("exportador", defs));
  if (op.desenlace == LecturaOpciones::kVersion)
    return FinAnticipado{0, std::string("exportador ") + versionPrograma() + "\n", false, true};
  if (op.desenlace == LecturaOpciones::kError)
    return fin(2, op.error + "\n" + listadoUso("exportador", defs));

  const std::string& accion = op.valores["accion"];
  if (accion.empty())
    return fin(1, "Error: -accion requerido (estatus, exportar, alcance, eliminar, verificar)\n");
  std::optional<Accion> leida = accionDeNombre(accion);
  if (!leida)
    return fin(1,
               "Error: -accion debe ser 'estatus', 'exportar', 'alcance', 'eliminar' o "
               "'verificar'\n");

  Parametros p;
  p.accion = *leida;
  // Only errors found from here on set trasLaAccion; those about -accion itself leave it false.
  if (std::optional<FinAnticipado> f = leerValoresDeAccion(op, p)) {
    f->trasLaAccion = true;
    return *f;
  }
  return p;
}

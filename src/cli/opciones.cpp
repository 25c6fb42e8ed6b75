/*
 * Turns an argument list into option values, driven by a table of definitions, and builds the
 * usage text from the same kind of table. Reading starts from the defaults and goes left to right
 * until the first non-option. Help, version or a fault returns at once, and the result still holds
 * the values and positions read up to then.
 */
#include "cli/opciones.h"

#include <algorithm>

namespace {

const DefinicionOpcion* buscar(const std::vector<DefinicionOpcion>& defs, const std::string& n) {
  for (const auto& d : defs)
    if (d.nombre == n) return &d;
  return nullptr;
}

}  // namespace

LecturaOpciones leerOpciones(const std::vector<DefinicionOpcion>& defs,
                             const std::vector<std::string>& args) {
  LecturaOpciones r;
  for (const auto& d : defs) r.valores[d.nombre] = d.porDefecto;
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i];
    // A lone "-" also ends the options, and the arguments from here on are left unread.
    if (a.size() < 2 || a[0] != '-') break;  // primer argumento que no es opción
    std::size_t guiones = 1;
    if (a[1] == '-') {
      guiones = 2;
      if (a.size() == 2) {  // "--" termina las opciones
        i++;
        break;
      }
    }
    std::string nombre = a.substr(guiones);
    if (nombre.empty() || nombre[0] == '-' || nombre[0] == '=') {
      r.desenlace = LecturaOpciones::kError;
      r.error = "sintaxis de opción incorrecta: " + a;
      return r;
    }
    i++;
    std::string valor;
    bool conValor = false;
    // i has already moved past the option, so i - 1 is its own argument; when the value comes
    // separately, arg is changed below.
    UbicacionValor ubicacion{"", i - 1, 0};
    std::size_t igual = nombre.find('=');
    if (igual != std::string::npos) {
      valor = nombre.substr(igual + 1);
      // In "--db=x" guiones is 2 and igual is 2, so the value starts at byte 5.
      ubicacion.desde = guiones + igual + 1;
      nombre = nombre.substr(0, igual);
      conValor = true;
    }
    const DefinicionOpcion* d = buscar(defs, nombre);
    // The table is searched first, so a definition named "h", "help" or "version" would win over
    // the built-in meaning.
    if (!d) {
      if (nombre == "h" || nombre == "help") {
        r.desenlace = LecturaOpciones::kAyuda;
        return r;
      }
      if (nombre == "version") {
        r.desenlace = LecturaOpciones::kVersion;
        return r;
      }
      r.desenlace = LecturaOpciones::kError;
      r.error = "opción no definida: -" + nombre;
      return r;
    }
    if (!conValor) {
      if (i >= args.size()) {
        r.desenlace = LecturaOpciones::kError;
        r.error = "la opción necesita un valor: -" + nombre;
        return r;
      }
      ubicacion.arg = i;
      // The next argument is taken whole as the value, even if it begins with a dash.
      valor = args[i++];
    }
    ubicacion.nombre = nombre;
    r.ubicaciones.push_back(ubicacion);
    // A repeated option keeps its last value here, while ubicaciones keeps the position of each
    // one.
    r.valores[nombre] = valor;
  }
  return r;
}

std::string listadoUso(const std::string& programa, const std::vector<DefinicionOpcion>& defs) {
  std::vector<DefinicionOpcion> orden = defs;
  std::sort(orden.begin(), orden.end(),
            [](const auto& a, const auto& b) { return a.nombre < b.nombre; });
  std::string s = "Uso de " + programa + ":\n";
  for (const auto& d : orden) {
    s += "  -" + d.nombre + " texto\n    \t" + d.descripcion;
    if (!d.porDefecto.empty()) s += " (por defecto \"" + d.porDefecto + "\")";
    s += "\n";
  }
  return s;
}

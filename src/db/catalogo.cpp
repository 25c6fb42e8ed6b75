/*
 * Builds the process-wide table of named SQL texts and lets callers look them up by name.
 * initQueries fills queries by cutting each embedded text with parsearQueries, aplicarCentral then
 * rewrites the stored texts in place, and textoQuery reads them. The first two must run in that
 * order: initQueries replaces the whole table and so undoes an earlier rewrite.
 */
#include "db/catalogo.h"

#include "db/sql_embebido.h"
#include "util/texto.h"

CatalogoQueries queries;
std::map<Modulo, std::string> queryPorModulo;

CatalogoQueries parsearQueries(std::string_view contenido) {
  CatalogoQueries r;
  std::string nombre;
  std::string cuerpo;
  auto cerrar = [&] {
    if (nombre.empty()) return;
    std::string texto(recortarBlancos(cuerpo));
    if (!texto.empty()) r[nombre] = std::move(texto);
  };
  std::size_t i = 0;
  while (i <= contenido.size()) {
    std::size_t fin = contenido.find('\n', i);
    if (fin == std::string_view::npos) fin = contenido.size();
    std::string_view linea = contenido.substr(i, fin - i);
    while (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    // Any line starting with "-- " opens a section, so a query body cannot hold such a comment:
    // the query would be cut there.
    if (linea.substr(0, 3) == "-- ") {
      cerrar();
      nombre = std::string(linea.substr(3));
      cuerpo.clear();
    } else if (!nombre.empty()) {
      cuerpo.append(linea);
      cuerpo += '\n';
    }
    i = fin + 1;
  }
  cerrar();
  return r;
}

const CatalogoQueries& initQueries() {
  queries = parsearQueries(sql::generalSQL);
  for (std::string_view recurso :
       {sql::expedientesSQL, sql::cajaSQL, sql::alcanceSQL, sql::agendaSQL}) {
    for (auto& [nombre, texto] : parsearQueries(recurso)) queries[nombre] = texto;
  }
  queryPorModulo = {{Modulo::General, "alcanceTotalesGeneral"},
                    {Modulo::Expedientes, "alcanceTotalesExpedientes"},
                    {Modulo::Agenda, "alcanceTotalesAgenda"},
                    {Modulo::Caja, "alcanceTotalesCaja"}};
  return queries;
}

const std::string& textoQuery(const std::string& nombre) {
  // Static so that the returned reference stays valid; find is used below because [] would add the
  // missing name.
  static const std::string vacio;
  auto it = queries.find(nombre);
  return it == queries.end() ? vacio : it->second;
}

std::string identificadorCitado(const std::string& nombre) {
  std::string r = "`";
  for (char c : nombre) {
    if (c == '`') r += '`';
    r += c;
  }
  r += '`';
  return r;
}

std::string reemplazarCentral(const std::string& texto, const std::string& nombre) {
  static const std::string kCentral = "CENTRAL.";
  const std::string citado = identificadorCitado(nombre);
  std::string r;
  std::size_t i = 0;
  for (;;) {
    // The search continues in the original text, past the match: a name that itself holds
    // "CENTRAL." would otherwise be found again without end.
    std::size_t j = texto.find(kCentral, i);
    if (j == std::string::npos) break;
    r.append(texto, i, j - i);
    r += citado;
    r += '.';
    i = j + kCentral.size();
  }
  r.append(texto, i, std::string::npos);
  return r;
}

void aplicarCentral(const std::string& nombre) {
  if (nombre.empty() || nombre == "CENTRAL") return;
  for (auto& [clave, texto] : queries) texto = reemplazarCentral(texto, nombre);
}

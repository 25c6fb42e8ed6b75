/*
 * Turns the rows already read for one patient into record entries. codigosPorDescribir first
 * gathers the diagnosis codes; with a dictionary built from them, registrosDelPaciente rewrites
 * those cells in place and then builds the entries class by class. The entries made here point to
 * their rows inside the query results, so those results must outlive them and their row vectors
 * must not be resized meanwhile.
 */
#include "expediente/secciones.h"

#include "expediente/agrupar_orden.h"

namespace {

// Lugar de cada consulta en kConsultasExpediente.
enum Consulta : std::size_t {
  // The values index ResultadosPaciente::consultas, from 0 here to 12 for kHistorias, so a query
  // added or moved in kConsultasExpediente needs the same change here.
  kNotasAdicionales,
  kRecetas,
  kCrecimiento,
  kNotasEvolucion,
  kAnalisis,
  kEstudios,
  kPrenatal,
  kVacunas,
  kImagenes,
  kDocumentos,
  kEnlaces,
  kFormatos,
  kHistorias,
};

// Una columna de diagnósticos: en qué consulta, y qué filas (todas si filtroCol es vacía).
struct ColumnaDx {
  Consulta consulta;
  const char* columna;
  const char* filtroCol;
  const char* filtroVal;
};
// Gathering codes and rewriting cells both walk this table, so a column added here takes part in
// both steps. Clinical histories join only with rows whose "_tipo_respuesta" is "X".
const ColumnaDx kColumnasDx[] = {{kNotasEvolucion, "Diagnósticos", "", ""},
                                 {kPrenatal, "Diagnósticos", "", ""},
                                 {kHistorias, "Respuesta", "_tipo_respuesta", "X"}};

NotasAdicionales notasAdicionales(const ResultadoConsulta& rc) {
  NotasAdicionales mapa;
  for (const Fila& f : rc.rows) {
    registroExpediente e;
    e.etiqueta = "Nota adicional #" + celdaDe(f, "_id");
    e.cols = rc.cols;
    e.row = &f;
    // Notes with the same "_id_nota" collect under one key. One whose key matches no evolution
    // note is never looked up, so it yields no entry.
    mapa[celdaDe(f, "_id_nota")].push_back(std::move(e));
  }
  return mapa;
}

Registros notasEvolucion(const ResultadoConsulta& rc, const NotasAdicionales& notasAdicPorNE) {
  Registros entradas;
  entradas.reserve(rc.rows.size());
  for (const Fila& f : rc.rows) {
    registroExpediente e;
    const std::string& id = celdaDe(f, "_id");
    e.etiqueta = "Nota de evolución #" + id;
    e.fechaSort = celdaDe(f, "_sort");
    e.cols = rc.cols;
    e.row = &f;
    e.tituloTabla = "Listado de notas adicionales";
    // Copied because the map is const; the copied subentries still point to rows of the additional
    // notes query.
    if (auto it = notasAdicPorNE.find(id); it != notasAdicPorNE.end()) e.subRegistros = it->second;
    entradas.push_back(std::move(e));
  }
  return entradas;
}

}  // namespace

Registros registrosSimples(const std::vector<std::string>& cols, const std::vector<Fila>& rows,
                           const std::string& etiquetaBase) {
  Registros entradas;
  entradas.reserve(rows.size());
  for (const Fila& f : rows) {
    registroExpediente e;
    e.etiqueta = etiquetaBase + " #" + celdaDe(f, "_id");
    e.fechaSort = celdaDe(f, "_sort");
    e.cols = cols;
    e.row = &f;
    entradas.push_back(std::move(e));
  }
  return entradas;
}

void codigosPorDescribir(const ResultadosPaciente& res, std::vector<std::string>& codigos) {
  // at() throws std::out_of_range when a query result is absent, so consultas must already hold
  // all 13.
  for (const ColumnaDx& c : kColumnasDx)
    juntarCodigos(res.consultas.at(c.consulta).rows, c.columna, c.filtroCol, c.filtroVal, codigos);
}

Registros registrosDelPaciente(ResultadosPaciente& res, const DiccionarioDx& dicc) {
  auto& rc = res.consultas;
  // Runs before any entry is built, so grouping by order already works on the described cells.
  for (const ColumnaDx& c : kColumnasDx) {
    describirDiagnosticos(dicc, rc.at(c.consulta).rows, c.columna, c.filtroCol, c.filtroVal);
  }
  const NotasAdicionales notas = notasAdicionales(rc.at(kNotasAdicionales));
  Registros todas;
  auto agregar = [&](Registros r) {
    for (registroExpediente& e : r) todas.push_back(std::move(e));
  };
  auto simples = [&](Consulta c, const char* etiqueta) {
    agregar(registrosSimples(rc.at(c).cols, rc.at(c).rows, etiqueta));
  };
  auto agrupados = [&](Consulta c, const char* etiqueta) {
    agregar(agruparPorOrden(rc.at(c).cols, rc.at(c).rows, etiqueta));
  };
  simples(kRecetas, "Receta");
  simples(kCrecimiento, "Registro de crecimiento");
  agregar(notasEvolucion(rc.at(kNotasEvolucion), notas));
  agrupados(kAnalisis, "Orden de análisis clínicos");
  agrupados(kEstudios, "Orden de estudios de gabinete");
  simples(kPrenatal, "Control prenatal");
  simples(kVacunas, "Vacuna");
  simples(kImagenes, "Imagen");
  simples(kDocumentos, "Documento");
  simples(kEnlaces, "Enlace");
  simples(kFormatos, "Formato");
  Registros historias =
      agruparPorOrden(rc.at(kHistorias).cols, rc.at(kHistorias).rows, "Historia clínica");
  // Set once grouping is done, and only on clinical histories; the other grouped classes, analyses
  // and studies, do not get it here.
  for (registroExpediente& e : historias) e.conSecciones = true;
  agregar(std::move(historias));
  return todas;
}

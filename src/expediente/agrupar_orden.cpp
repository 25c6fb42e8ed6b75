/*
 * Turns the flat rows of a query into one entry per order. Columns are first split at the
 * "_detalle" marker, then each row is filed under its "_id_orden", and last the groups are emitted
 * in order of first appearance. The entries point into rows, so that vector must outlive them
 * unchanged.
 */
#include "expediente/agrupar_orden.h"

#include <unordered_map>

#include "util/texto_unicode.h"

namespace {

// Una orden mientras se agrupa: su primera fila y sus subentradas.
struct ordenEntry {
  const Fila* row = nullptr;
  std::vector<registroExpediente> subRegistros;
};

}  // namespace

std::vector<registroExpediente> agruparPorOrden(const std::vector<std::string>& cols,
                                                const std::vector<Fila>& rows,
                                                const std::string& etiquetaBase) {
  std::vector<std::string> colsOrden, colsDetalle;
  bool enDetalle = false;
  for (const std::string& c : cols) {
    if (c == "_detalle") {
      enDetalle = true;
      continue;
    }
    if (columnaOculta(c)) continue;
    (enDetalle ? colsDetalle : colsOrden).push_back(c);
  }

  std::unordered_map<std::string, ordenEntry> ordenes;
  std::vector<const std::string*> claves;  // apuntan a las claves del mapa, que no se mueven
  for (const Fila& f : rows) {
    // Inserts only when the order is new, so later rows of the same order leave its first row in
    // place and just add a sub-entry.
    auto [it, nueva] = ordenes.try_emplace(celdaDe(f, "_id_orden"));
    if (nueva) {
      it->second.row = &f;
      claves.push_back(&it->first);
    }
    registroExpediente sub;
    // Without a "_detalle" marker there are no detail columns, and the label stays empty.
    sub.etiqueta = colsDetalle.empty() ? std::string() : celdaDe(f, colsDetalle[0]);
    sub.cols = colsDetalle;
    sub.row = &f;
    it->second.subRegistros.push_back(std::move(sub));
  }

  const std::string tituloTabla = "Listado de " + minusculasUnicode(etiquetaBase);
  std::vector<registroExpediente> entradas;
  entradas.reserve(claves.size());
  for (const std::string* clave : claves) {
    ordenEntry& o = ordenes.at(*clave);
    registroExpediente e;
    e.etiqueta = etiquetaBase + " #" + *clave;
    e.fechaSort = celdaDe(*o.row, "_sort");
    e.cols = colsOrden;
    e.row = o.row;
    e.tituloTabla = tituloTabla;
    e.subRegistros = std::move(o.subRegistros);
    entradas.push_back(std::move(e));
  }
  return entradas;
}

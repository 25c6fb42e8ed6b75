/*
 * Groups the answers of a clinical history by section and prints one table for each group. The
 * groups hold pointers to the rows, so the query result must outlive them.
 */
#include "reportes/secciones_hc.h"

#include <unordered_map>

#include "reportes/tabla.h"

std::vector<seccionEntry> agruparSecciones(const std::vector<registroExpediente>& subRegistros) {
  std::vector<seccionEntry> secciones;
  std::unordered_map<std::string, std::size_t> indice;
  for (const auto& sub : subRegistros) {
    const std::string& seccion = celdaDe(filaDe(sub), "Sección");
    std::string nombre = seccion.empty() ? "—" : seccion;
    // emplace keeps the existing position when the name repeats: sections A, B, A give A two rows
    // and B one. Positions are stored because push_back may move the elements.
    auto [pos, nueva] = indice.emplace(nombre, secciones.size());
    if (nueva) secciones.push_back({nombre, {}});
    secciones[pos->second].filas.push_back(&filaDe(sub));
  }
  return secciones;
}

void registrosHCySecciones(Reporte& r, const std::vector<registroExpediente>& subRegistros) {
  Documento& d = r.pdf;
  static const std::vector<std::string> columnas = {"Pregunta", "Respuesta"};
  for (const auto& s : agruparSecciones(subRegistros)) {
    d.nuevaLinea(2);
    d.fijarFuente(r.cfg.FontName, EstiloFuente::negrita, r.cfg.FontSize);
    d.celda(0, 5, s.nombre, Avance::siguienteLinea, Alineacion::izquierda);
    d.fijarColorDibujo(180, 180, 180);
    d.linea(r.cfg.MarginLeft, d.y(), r.pageW - r.cfg.MarginRight, d.y());
    d.nuevaLinea(1);
    crearTablaPdfDeRefs(r, columnas, s.filas);
  }
  d.nuevaLinea(2);
}

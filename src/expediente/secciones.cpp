#include "expediente/secciones.h"

#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "expediente/agrupar_orden.h"
#include "expediente/diagnosticos.h"

namespace {

// Corre la consulta nombre con el código (n veces como argumento) y guarda su resultado en res;
// tras un error en res (de esta o de una anterior) guarda un resultado vacío sin correrla.
ResultadoConsulta& consultar(ConexionDB& db, const char* nombre, const std::string& codigo,
                             ResultadosPaciente& res, std::size_t n = 1) {
  if (!res.estado) return res.consultas.emplace_back();
  std::vector<ArgumentoSQL> args(n, codigo);
  Resultado<ResultadoConsulta> r = ejecutarQueryResultado(db, textoQuery(nombre), args);
  if (!r) {
    res.estado = r.error();
    return res.consultas.emplace_back();
  }
  return res.consultas.emplace_back(std::move(r).valor());
}

// Expande los diagnósticos de las filas si res no tiene error; si la búsqueda falla, deja su
// error en res.
void expandir(ConexionDB& db, std::vector<Fila>& rows, const std::string& columna,
              const std::string& filtroCol, const std::string& filtroVal, ResultadosPaciente& res) {
  if (res.estado) res.estado = expandirDiagnosticos(db, rows, columna, filtroCol, filtroVal);
}

Registros simples(ConexionDB& db, const char* nombre, const std::string& codigo,
                  ResultadosPaciente& res, const std::string& etiquetaBase) {
  const ResultadoConsulta& rc = consultar(db, nombre, codigo, res);
  return registrosSimples(rc.cols, rc.rows, etiquetaBase);
}

Registros agrupados(ConexionDB& db, const char* nombre, const std::string& codigo,
                    ResultadosPaciente& res, const std::string& etiquetaBase) {
  const ResultadoConsulta& rc = consultar(db, nombre, codigo, res);
  return agruparPorOrden(rc.cols, rc.rows, etiquetaBase);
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

NotasAdicionales cargarNotasAdicionales(ConexionDB& db, const std::string& codigo,
                                        ResultadosPaciente& res) {
  const ResultadoConsulta& rc = consultar(db, "obtenerNotasAdicionales", codigo, res);
  NotasAdicionales mapa;
  for (const Fila& f : rc.rows) {
    registroExpediente e;
    e.etiqueta = "Nota adicional #" + celdaDe(f, "_id");
    e.cols = rc.cols;
    e.row = &f;
    mapa[celdaDe(f, "_id_nota")].push_back(std::move(e));
  }
  return mapa;
}

Registros agregarRecetas(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res) {
  return simples(db, "obtenerRecetas", codigo, res, "Receta");
}

Registros agregarRegistrosCrecimiento(ConexionDB& db, const std::string& codigo,
                                      ResultadosPaciente& res) {
  return simples(db, "obtenerRegistrosCrecimiento", codigo, res, "Registro de crecimiento");
}

Registros agregarNotasEvolucion(ConexionDB& db, const std::string& codigo,
                                const NotasAdicionales& notasAdicPorNE, ResultadosPaciente& res) {
  ResultadoConsulta& rc = consultar(db, "obtenerNotasEvolucion", codigo, res);
  expandir(db, rc.rows, "Diagnósticos", "", "", res);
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
    if (auto it = notasAdicPorNE.find(id); it != notasAdicPorNE.end()) e.subRegistros = it->second;
    entradas.push_back(std::move(e));
  }
  return entradas;
}

Registros agregarAnalisisClinicos(ConexionDB& db, const std::string& codigo,
                                  ResultadosPaciente& res) {
  return agrupados(db, "obtenerAnalisisClinicos", codigo, res, "Orden de análisis clínicos");
}

Registros agregarEstudiosGabinete(ConexionDB& db, const std::string& codigo,
                                  ResultadosPaciente& res) {
  return agrupados(db, "obtenerEstudiosGabinete", codigo, res, "Orden de estudios de gabinete");
}

Registros agregarRegistrosPrenatal(ConexionDB& db, const std::string& codigo,
                                   ResultadosPaciente& res) {
  ResultadoConsulta& rc = consultar(db, "obtenerRegistrosPrenatal", codigo, res);
  expandir(db, rc.rows, "Diagnósticos", "", "", res);
  return registrosSimples(rc.cols, rc.rows, "Control prenatal");
}

Registros agregarVacunas(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res) {
  const ResultadoConsulta& rc = consultar(db, "obtenerVacunas", codigo, res, 2);
  return registrosSimples(rc.cols, rc.rows, "Vacuna");
}

Registros agregarImagenes(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res) {
  return simples(db, "obtenerImagenes", codigo, res, "Imagen");
}

Registros agregarDocumentos(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res) {
  return simples(db, "obtenerDocumentos", codigo, res, "Documento");
}

Registros agregarEnlaces(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res) {
  return simples(db, "obtenerEnlaces", codigo, res, "Enlace");
}

Registros agregarFormatos(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res) {
  return simples(db, "obtenerFormatos", codigo, res, "Formato");
}

Registros agregarHistoriasClinicas(ConexionDB& db, const std::string& codigo,
                                   ResultadosPaciente& res) {
  ResultadoConsulta& rc = consultar(db, "obtenerHistoriasClinicas", codigo, res);
  expandir(db, rc.rows, "Respuesta", "_tipo_respuesta", "X", res);
  Registros entradas = agruparPorOrden(rc.cols, rc.rows, "Historia clínica");
  for (registroExpediente& e : entradas) e.conSecciones = true;
  return entradas;
}

Registros registrosDelPaciente(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res) {
  const NotasAdicionales notas = cargarNotasAdicionales(db, codigo, res);
  Registros todas;
  auto agregar = [&](Registros r) {
    for (registroExpediente& e : r) todas.push_back(std::move(e));
  };
  agregar(agregarRecetas(db, codigo, res));
  agregar(agregarRegistrosCrecimiento(db, codigo, res));
  agregar(agregarNotasEvolucion(db, codigo, notas, res));
  agregar(agregarAnalisisClinicos(db, codigo, res));
  agregar(agregarEstudiosGabinete(db, codigo, res));
  agregar(agregarRegistrosPrenatal(db, codigo, res));
  agregar(agregarVacunas(db, codigo, res));
  agregar(agregarImagenes(db, codigo, res));
  agregar(agregarDocumentos(db, codigo, res));
  agregar(agregarEnlaces(db, codigo, res));
  agregar(agregarFormatos(db, codigo, res));
  agregar(agregarHistoriasClinicas(db, codigo, res));
  return todas;
}

/*
 * Builds SQL that narrows results to a set of doctors, and runs the search for their patients. The
 * texts carry a "?" for each ID and the IDs are returned beside them in the same order, so both go
 * together to the executor.
 */
#include "db/filtro_medicos.h"

namespace {

// Tablas cuyos registros ligan un paciente con un médico, en su orden fijo.
const char* const kTablasMedico[] = {
    "NOTAS_EVOLUCION",    "ANALISIS_CLINICOS_ENC", "ESTUDIOS_GABINETE_ENC", "REGISTROS_CRECIMIENTO",
    "REGISTROS_PRENATAL", "ENLACES_EXTERNOS",      "HC_POR_FECHA",          "DOC_FORMATOS",
};

std::vector<ArgumentoSQL> argumentos(const std::vector<std::int64_t>& medicoIDs) {
  return std::vector<ArgumentoSQL>(medicoIDs.begin(), medicoIDs.end());
}

}  // namespace

std::string marcadoresSQL(std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; i++) r += i ? ",?" : "?";
  return r;
}

SentenciaSQL filtrarAgenda(const std::string& query, const std::string& col,
                           const std::vector<std::int64_t>& medicoIDs) {
  SentenciaSQL s{query, {}};
  std::string filtro;
  if (!medicoIDs.empty()) {
    filtro = "WHERE (" + col + " IN (" + marcadoresSQL(medicoIDs.size()) + ") OR " + col + " = 0)";
    s.args = argumentos(medicoIDs);
  }
  const std::string marcador = kMarcadorFiltroMedico;
  // The query needs the marker whenever there are IDs: without it the arguments would have no "?"
  // to bind to and ejecutarQueryPorFilas would reject the count.
  std::size_t pos = s.texto.find(marcador);
  if (pos != std::string::npos) s.texto.replace(pos, marcador.size(), filtro);
  return s;
}

SentenciaSQL consultaPacientesPorMedicos(const std::vector<std::int64_t>& medicoIDs) {
  // At least one ID is needed, since an empty IN () is not valid in MySQL.
  const std::string marcas = marcadoresSQL(medicoIDs.size());
  const std::vector<ArgumentoSQL> args = argumentos(medicoIDs);
  SentenciaSQL s;
  s.texto = "SELECT DISTINCT CODIGOPACIENTE FROM (";
  bool primera = true;
  for (const char* tabla : kTablasMedico) {
    // UNION ALL leaves repeats in, because the outer DISTINCT removes them all at once.
    if (!primera) s.texto += " UNION ALL ";
    primera = false;
    s.texto += std::string("SELECT CODIGOPACIENTE FROM ") + tabla + " WHERE CODIGOMEDICO IN (" +
               marcas + ")";
    // Each table has its own list, so 3 IDs give 8 x 3 = 24 arguments.
    s.args.insert(s.args.end(), args.begin(), args.end());
  }
  s.texto += ") t";
  return s;
}

std::unordered_set<std::string> codigosPacientesPorMedicos(
    ConexionDB& db, const std::vector<std::int64_t>& medicoIDs) {
  SentenciaSQL s = consultaPacientesPorMedicos(medicoIDs);
  ResultadoConsulta r = ejecutarQuery(db, s.texto, s.args);
  std::unordered_set<std::string> codigos;
  for (const Fila& f : r.rows) codigos.insert(f.at("CODIGOPACIENTE"));
  return codigos;
}

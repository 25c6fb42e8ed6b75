// Filtro por médicos sin servidor: cláusula de agenda, marcadores y argumentos.
#include "db/filtro_medicos.h"

#include <gtest/gtest.h>

namespace {

// Los argumentos como enteros; un texto vale -1 (los códigos se ligan como enteros).
std::vector<std::int64_t> enteros(const std::vector<ArgumentoSQL>& args) {
  // The result keeps the length and order of args, so comparing it with the expected codes also
  // checks how many arguments there are and where each one goes.
  std::vector<std::int64_t> r;
  for (const ArgumentoSQL& a : args) {
    const std::int64_t* v = std::get_if<std::int64_t>(&a);
    // No expected list contains -1, so an argument bound as text makes the comparison fail.
    r.push_back(v ? *v : -1);
  }
  return r;
}

// The marker sits alone on its line, so replacing it leaves both line breaks. That is why the case
// with no codes expects an empty line before ORDER BY.
const std::string kCitas = "SELECT A.N_CITA FROM D_AGENDA A\n/* filtroMedico */\nORDER BY A.N_CITA";

TEST(FiltrarAgenda, CambiaElMarcadorPorLaClausulaConUnMarcadorPorCodigo) {
  struct Caso {
    std::string col;
    std::vector<std::int64_t> ids;
    std::string esperado;
  };
  // Repeated codes are not merged: {3, 3, 5} gives three placeholders and three arguments. The 0
  // is written in the text and not bound, so the arguments are exactly the codes requested.
  const std::vector<Caso> casos = {
      {"A.CODIGOMEDICO",
       {7},
       "SELECT A.N_CITA FROM D_AGENDA A\nWHERE (A.CODIGOMEDICO IN (?) OR A.CODIGOMEDICO = 0)\n"
       "ORDER BY A.N_CITA"},
      {"NL.CODIGOMEDICO",
       {3, 3, 5},
       "SELECT A.N_CITA FROM D_AGENDA A\nWHERE (NL.CODIGOMEDICO IN (?,?,?) OR NL.CODIGOMEDICO = "
       "0)\n"
       "ORDER BY A.N_CITA"},
      {"C.CODIGOMEDICO", {}, "SELECT A.N_CITA FROM D_AGENDA A\n\nORDER BY A.N_CITA"},
  };
  for (const Caso& c : casos) {
    SentenciaSQL s = filtrarAgenda(kCitas, c.col, c.ids);
    EXPECT_EQ(s.texto, c.esperado) << c.col;
    EXPECT_EQ(enteros(s.args), c.ids) << c.col;
  }
}

TEST(FiltrarAgenda, SoloCambiaLaPrimeraAparicionDelMarcador) {
  // With no codes the first marker becomes an empty string, and the space that followed it now
  // opens the text.
  SentenciaSQL s = filtrarAgenda("/* filtroMedico */ x /* filtroMedico */", "A.CODIGOMEDICO", {});
  EXPECT_EQ(s.texto, " x /* filtroMedico */");
  EXPECT_TRUE(s.args.empty());
}

TEST(FiltrarAgenda, TextoSinMarcadorQuedaIgual) {
  // Without a marker there is no place for the clause, so the text stays the same even though a
  // code was given.
  SentenciaSQL s = filtrarAgenda("SELECT 1", "A.CODIGOMEDICO", {4});
  EXPECT_EQ(s.texto, "SELECT 1");
}

TEST(ConsultaPacientesPorMedicos, UnaSentenciaSobreLasOchoTablas) {
  SentenciaSQL s = consultaPacientesPorMedicos({9});
  // UNION ALL lets a patient appear once per record; the outer DISTINCT is what reduces them to
  // one row each.
  EXPECT_EQ(s.texto,
            "SELECT DISTINCT CODIGOPACIENTE FROM ("
            "SELECT CODIGOPACIENTE FROM NOTAS_EVOLUCION WHERE CODIGOMEDICO IN (?) UNION ALL "
            "SELECT CODIGOPACIENTE FROM ANALISIS_CLINICOS_ENC WHERE CODIGOMEDICO IN (?) UNION ALL "
            "SELECT CODIGOPACIENTE FROM ESTUDIOS_GABINETE_ENC WHERE CODIGOMEDICO IN (?) UNION ALL "
            "SELECT CODIGOPACIENTE FROM REGISTROS_CRECIMIENTO WHERE CODIGOMEDICO IN (?) UNION ALL "
            "SELECT CODIGOPACIENTE FROM REGISTROS_PRENATAL WHERE CODIGOMEDICO IN (?) UNION ALL "
            "SELECT CODIGOPACIENTE FROM ENLACES_EXTERNOS WHERE CODIGOMEDICO IN (?) UNION ALL "
            "SELECT CODIGOPACIENTE FROM HC_POR_FECHA WHERE CODIGOMEDICO IN (?) UNION ALL "
            "SELECT CODIGOPACIENTE FROM DOC_FORMATOS WHERE CODIGOMEDICO IN (?)) t");
  // The parentheses matter: this is eight copies of 9, one per table, while braces would give the
  // two values 8 and 9.
  EXPECT_EQ(enteros(s.args), (std::vector<std::int64_t>(8, 9)));
}

TEST(ConsultaPacientesPorMedicos, LosCodigosSeLiganOchoVecesYNuncaEntranAlTexto) {
  // Long, unusual numbers cannot match other parts of the SQL by chance, and the repeated one
  // shows that duplicates are bound too.
  const std::vector<std::int64_t> ids = {987654321, 987654321, 555444333};
  SentenciaSQL s = consultaPacientesPorMedicos(ids);
  ASSERT_EQ(s.args.size(), 24u);
  std::vector<std::int64_t> esperados;
  // The full list repeats for each table, a, b, c, a, b, c, because placeholders are filled from
  // left to right: 3 codes by 8 tables is 24.
  for (int i = 0; i < 8; i++) esperados.insert(esperados.end(), ids.begin(), ids.end());
  EXPECT_EQ(enteros(s.args), esperados);
  EXPECT_EQ(s.texto.find("987654321"), std::string::npos);
  EXPECT_EQ(s.texto.find("555444333"), std::string::npos);
  std::size_t marcas = 0;
  for (char c : s.texto) marcas += c == '?';
  EXPECT_EQ(marcas, 24u);
  SentenciaSQL agenda = filtrarAgenda(kCitas, "A.CODIGOMEDICO", ids);
  EXPECT_EQ(agenda.texto.find("987654321"), std::string::npos);
}

}  // namespace

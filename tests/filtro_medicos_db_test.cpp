// Filtro por médicos contra el servidor: agenda filtrada y pacientes con registros del médico.
#include <gtest/gtest.h>

#include "ayuda/base_prueba.h"
#include "ayuda/proceso.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "db/filtro_medicos.h"

namespace {

const char* const kBase = "filtro_medicos_prueba";
const char* const kCentral = "central_filtro_medicos";

// Las ocho tablas que ligan paciente y médico; el médico 70+i escribe solo en la tabla i,
// para el paciente 200+i.
const std::vector<std::string> kTablas = {
    "NOTAS_EVOLUCION",    "ANALISIS_CLINICOS_ENC", "ESTUDIOS_GABINETE_ENC", "REGISTROS_CRECIMIENTO",
    "REGISTROS_PRENATAL", "ENLACES_EXTERNOS",      "HC_POR_FECHA",          "DOC_FORMATOS"};

class FiltroMedicosDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearClinicaPrueba(kBase);
    crearCentralPrueba(kCentral);
    ConexionDB db = conectarPrueba(kBase);
    cargarArchivoSQL(db, dirFuente() + "/tests/db/fixtures_consultas.sql");
    for (std::size_t i = 0; i < kTablas.size(); i++) {
      std::string paciente = std::to_string(200 + i), medico = std::to_string(70 + i);
      std::string extra = kTablas[i] == "HC_POR_FECHA" ? ", CODIGOHC" : "";
      std::string valorExtra = kTablas[i] == "HC_POR_FECHA" ? ", 1" : "";
      sqlPrueba(db, "INSERT INTO " + kTablas[i] + " (CODIGOPACIENTE, CODIGOMEDICO" + extra +
                        ") VALUES (" + paciente + ", " + medico + valorExtra + ")");
    }
    // Registros de otras clases no ligan: receta y cita del paciente 300 con el médico 80.
    sqlPrueba(db, "INSERT INTO RECETAS (CODIGOPACIENTE) VALUES (300)");
    sqlPrueba(db, "INSERT INTO D_AGENDA (CODIGOPACIENTE, CODIGOMEDICO) VALUES (300, 80)");
    sqlPrueba(db, "INSERT INTO NOTAS_ADICIONALES (CODIGOPACIENTE, CODIGOMEDICO) VALUES (300, 80)");
    initQueries();
    aplicarCentral(kCentral);
  }
  static void TearDownTestSuite() {
    borrarBasePrueba(kBase);
    borrarBasePrueba(kCentral);
  }

  // Columna col de la consulta de agenda filtrada por los médicos.
  std::vector<std::string> agenda(const std::string& query, const std::string& colMedico,
                                  const std::vector<std::int64_t>& ids, const std::string& col) {
    SentenciaSQL s = filtrarAgenda(textoQuery(query), colMedico, ids);
    auto r = ejecutarQueryResultado(db, s.texto, s.args);
    EXPECT_TRUE(r) << (r ? "" : r.mensaje());
    std::vector<std::string> valores;
    if (r) {
      for (const Fila& f : r.valor().rows) valores.push_back(f.at(col));
    }
    return valores;
  }

  ConexionDB db = conectarPrueba(kBase);
};

using Lista = std::vector<std::string>;
using Codigos = std::unordered_set<std::string>;

TEST_F(FiltroMedicosDB, AgendaConservaLosMedicosPedidosYElMedicoCero) {
  EXPECT_EQ(agenda("obtenerCitas", "A.CODIGOMEDICO", {1}, "ID"), (Lista{"1", "3"}));
  EXPECT_EQ(agenda("obtenerCitas", "A.CODIGOMEDICO", {2, 2}, "ID"), (Lista{"2", "2", "4", "3"}));
  EXPECT_EQ(agenda("obtenerCitas", "A.CODIGOMEDICO", {}, "ID"),
            (Lista{"2", "2", "1", "4", "3", "5"}));
  EXPECT_EQ(agenda("obtenerNoLaborables", "NL.CODIGOMEDICO", {1}, "Motivo"),
            (Lista{"Congreso", "Feriado"}));
  EXPECT_EQ(agenda("obtenerCitasdeControl", "C.CODIGOMEDICO", {2}, "ID"), (Lista{"2", "1"}));
  // Un médico sin registros: en la agenda solo quedan los eventos de todos.
  EXPECT_EQ(agenda("obtenerNoLaborables", "NL.CODIGOMEDICO", {3}, "Médico"), (Lista{"TODOS"}));
}

TEST_F(FiltroMedicosDB, CadaUnaDeLasOchoTablasLigaAlPaciente) {
  std::vector<std::int64_t> todos;
  Codigos esperados;
  for (std::size_t i = 0; i < kTablas.size(); i++) {
    std::int64_t medico = 70 + static_cast<std::int64_t>(i);
    todos.push_back(medico);
    esperados.insert(std::to_string(200 + i));
    EXPECT_EQ(codigosPacientesPorMedicos(db, {medico}), (Codigos{std::to_string(200 + i)}))
        << kTablas[i];
  }
  EXPECT_EQ(codigosPacientesPorMedicos(db, todos), esperados);
}

TEST_F(FiltroMedicosDB, OtrosRegistrosNoLiganYSinRegistrosNoHayPacientes) {
  // El médico 2 tiene orden, control prenatal y enlace del 10 e historia del 11; con el 12 solo
  // una cita.
  EXPECT_EQ(codigosPacientesPorMedicos(db, {2}), (Codigos{"10", "11"}));
  EXPECT_EQ(codigosPacientesPorMedicos(db, {80}), Codigos{});
  EXPECT_EQ(codigosPacientesPorMedicos(db, {3}), Codigos{});
}

}  // namespace

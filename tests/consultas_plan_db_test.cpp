// Planes de las consultas por paciente sobre una clínica generada: ningún paso lee una tabla
// entera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda/base_prueba.h"
#include "ayuda/proceso.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"

namespace {

const char* const kBase = "plan_consultas_prueba";
const char* const kCentral = "central_plan_consultas";
// Con 1,000 pacientes cada tabla por paciente tiene de 1,000 a 6,000 filas.
const int kPacientes = 1000;
const long kMaxFilasPorPaso = 50;

// Consultas por paciente y su número de parámetros.
const std::vector<std::pair<std::string, int>> kPorPaciente = {
    {"obtenerDatosPaciente", 1},
    {"obtenerRecetas", 1},
    {"obtenerNotasEvolucion", 1},
    {"obtenerNotasAdicionales", 1},
    {"obtenerAnalisisClinicos", 1},
    {"obtenerEstudiosGabinete", 1},
    {"obtenerRegistrosCrecimiento", 1},
    {"obtenerRegistrosPrenatal", 1},
    {"obtenerVacunas", 2},
    {"obtenerImagenes", 1},
    {"obtenerDocumentos", 1},
    {"obtenerEnlaces", 1},
    {"obtenerHistoriasClinicas", 1},
    {"obtenerFormatos", 1},
    {"obtenerCargosGenerales", 1},
    {"obtenerCargos", 1},
    {"obtenerAbonos", 1},
    {"obtenerCotizaciones", 1},
};

class PlanesDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearClinicaPrueba(kBase);
    crearCentralPrueba(kCentral);
    SalidaProceso p =
        ejecutarShell("python3 bench/generar_clinica.py --pacientes " + std::to_string(kPacientes) +
                          " --central " + kCentral + " | mariadb --no-defaults --protocol=TCP -h" +
                          kHostPrueba + " -u" + kUsuarioPrueba + " -p" + kClavePrueba + " " +
                          kBase + " && mariadb --no-defaults --protocol=TCP -h" + kHostPrueba +
                          " -u" + kUsuarioPrueba + " -p" + kClavePrueba + " " + kBase +
                          " -e 'ANALYZE TABLE NOTAS_EVOLUCION, SIGNOS_VITALES'",
                      dirFuente());
    ASSERT_EQ(p.codigo, 0) << p.error;
    initQueries();
    aplicarCentral(kCentral);
  }
  static void TearDownTestSuite() {
    borrarBasePrueba(kBase);
    borrarBasePrueba(kCentral);
  }

  // Pasos del plan de cada consulta que estiman leer más filas que el tope.
  void revisarPlanes() {
    for (const auto& [nombre, parametros] : kPorPaciente) {
      std::vector<ArgumentoSQL> args(parametros, std::string("7"));
      auto r = ejecutarQueryResultado(db, "EXPLAIN " + textoQuery(nombre), args);
      ASSERT_TRUE(r) << nombre << ": " << r.mensaje();
      ASSERT_FALSE(r.valor().rows.empty()) << nombre;
      for (const Fila& paso : r.valor().rows) {
        const std::string& filas = paso.at("rows");
        EXPECT_LE(filas.empty() ? 0 : std::stol(filas), kMaxFilasPorPaso)
            << nombre << ": tabla " << paso.at("table") << ", acceso " << paso.at("type");
      }
    }
  }

  ConexionDB db = conectarPrueba(kBase);
};

TEST_F(PlanesDB, ConsultasPorPacienteLeenSoloSusFilas) {
  revisarPlanes();
}

// Sin división de tablas derivadas, MariaDB planea como MySQL: agrupar toda una tabla se vería.
TEST_F(PlanesDB, ConsultasPorPacienteLeenSoloSusFilasSinDivisionDeDerivadas) {
  sqlPrueba(db, "SET SESSION optimizer_switch='split_materialized=off'");
  revisarPlanes();
}

// El propio control detecta una derivada que agrupa toda la tabla de signos vitales.
TEST_F(PlanesDB, ElControlDetectaUnaTablaAgrupadaEntera) {
  sqlPrueba(db, "SET SESSION optimizer_switch='split_materialized=off'");
  auto r = ejecutarQueryResultado(
      db,
      "EXPLAIN SELECT N.CONSECUTIVO, S.P FROM NOTAS_EVOLUCION N LEFT JOIN (SELECT "
      "CONSECUTIVO_NOTA, MIN(PESO) AS P FROM SIGNOS_VITALES GROUP BY CONSECUTIVO_NOTA) S "
      "ON S.CONSECUTIVO_NOTA = N.CONSECUTIVO WHERE N.CODIGOPACIENTE = ?",
      {std::string("7")});
  ASSERT_TRUE(r) << r.mensaje();
  long maximo = 0;
  for (const Fila& paso : r.valor().rows) {
    if (!paso.at("rows").empty()) maximo = std::max(maximo, std::stol(paso.at("rows")));
  }
  EXPECT_GT(maximo, kMaxFilasPorPaso);
}

}  // namespace

// Planes de las consultas por paciente sobre una clínica generada, de un paciente y de un lote:
// ningún paso lee una tabla entera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda/base_prueba.h"
#include "ayuda/proceso.h"
#include "db/catalogo.h"
#include "db/consulta_lote.h"
#include "db/ejecutor.h"

namespace {

const char* const kBase = "plan_consultas_prueba";
const char* const kCentral = "central_plan_consultas";
// Con 1,000 pacientes cada tabla por paciente tiene de 1,000 a 6,000 filas.
const int kPacientes = 1000;
const long kMaxFilasPorPaso = 50;
// Un lote de dos pacientes lee a lo más estas filas por fila devuelta, más las de los catálogos;
// recorrer una tabla de pacientes son 1,000 o más.
const long kLecturasPorFila = 20;
const long kLecturasFijas = 200;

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

  // Filas que el servidor leyó en esta sesión (todas las lecturas de los motores).
  long lecturas() {
    auto r = ejecutarQueryResultado(
        db,
        "SELECT CAST(SUM(VARIABLE_VALUE) AS CHAR) AS n FROM information_schema.SESSION_STATUS "
        "WHERE VARIABLE_NAME LIKE 'HANDLER_READ%'",
        {});
    EXPECT_TRUE(r) << r.mensaje();
    return r ? std::stol(r.valor().rows.at(0).at("n")) : 0;
  }

  // Filas que lee el servidor para la forma de lote del texto con los códigos 7 y 8 ligados como
  // texto, como en la exportación, y filas que devuelve.
  std::pair<long, long> lecturasDeLote(const std::string& texto) {
    std::vector<ArgumentoSQL> args;
    for (std::size_t l = 0; l < listasDeLote(texto); ++l) {
      args.emplace_back(std::string("7"));
      args.emplace_back(std::string("8"));
    }
    long antes = lecturas();
    auto r = ejecutarQueryResultado(db, consultaDeLote(texto, 2), args);
    EXPECT_TRUE(r) << r.mensaje();
    long leidas = lecturas() - antes;
    return {leidas, r ? static_cast<long>(r.valor().rows.size()) : 0};
  }

  // Lo que lee el servidor para cada consulta en su forma de lote va con lo que devuelve, no con
  // el tamaño de las tablas.
  void revisarLecturasDeLote() {
    for (const auto& [nombre, parametros] : kPorPaciente) {
      const std::string& texto = textoQuery(nombre);
      ASSERT_EQ(listasDeLote(texto), static_cast<std::size_t>(parametros)) << nombre;
      auto [leidas, filas] = lecturasDeLote(texto);
      EXPECT_LE(leidas, kLecturasFijas + kLecturasPorFila * filas)
          << nombre << ": " << filas << " filas devueltas";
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

// La forma de lote no lee tablas enteras: ni derivadas agrupadas de toda una tabla ni un recorrido
// desde un catálogo (las historias clínicas desde su formato, que todas comparten).
TEST_F(PlanesDB, ConsultasPorLoteLeenSoloLasFilasDeSuLote) {
  revisarLecturasDeLote();
}

TEST_F(PlanesDB, ConsultasPorLoteLeenSoloLasFilasDeSuLoteSinDivisionDeDerivadas) {
  sqlPrueba(db, "SET SESSION optimizer_switch='split_materialized=off'");
  revisarLecturasDeLote();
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

// El control de lecturas detecta un lote que agrupa toda la tabla de signos vitales.
TEST_F(PlanesDB, ElControlDeLecturasDetectaUnaTablaAgrupadaEntera) {
  sqlPrueba(db, "SET SESSION optimizer_switch='split_materialized=off'");
  auto [leidas, filas] = lecturasDeLote(
      "SELECT N.CONSECUTIVO, S.P FROM NOTAS_EVOLUCION N LEFT JOIN (SELECT CONSECUTIVO_NOTA, "
      "MIN(PESO) AS P FROM SIGNOS_VITALES GROUP BY CONSECUTIVO_NOTA) S ON S.CONSECUTIVO_NOTA = "
      "N.CONSECUTIVO WHERE N.CODIGOPACIENTE IN (?)");
  EXPECT_GT(filas, 0);
  EXPECT_GT(leidas, kLecturasFijas + kLecturasPorFila * filas);
}

}  // namespace

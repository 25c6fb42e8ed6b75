// Consultas por lote contra el servidor: cada paciente recibe las filas que le da la consulta de
// un solo código con "=", también con códigos que solo difieren en mayúsculas o blancos finales
// según la colación, y un lote que pasa el tope de bytes se reconoce.
#include <gtest/gtest.h>

#include "ayuda/base_prueba.h"
#include "ayuda/codigos_texto.h"
#include "db/catalogo.h"
#include "db/consulta_lote.h"
#include "db/ejecutor.h"

namespace {

const char* const kBase = "consulta_lote";
const char* const kCentral = "consulta_lote_central";

// Todas las consultas por paciente del catálogo.
const char* const kPorPaciente[] = {"obtenerDatosPaciente",    "obtenerNotasAdicionales",
                                    "obtenerRecetas",          "obtenerRegistrosCrecimiento",
                                    "obtenerNotasEvolucion",   "obtenerAnalisisClinicos",
                                    "obtenerEstudiosGabinete", "obtenerRegistrosPrenatal",
                                    "obtenerVacunas",          "obtenerImagenes",
                                    "obtenerDocumentos",       "obtenerEnlaces",
                                    "obtenerFormatos",         "obtenerHistoriasClinicas",
                                    "obtenerCargosGenerales",  "obtenerCargos",
                                    "obtenerAbonos",           "obtenerCotizaciones"};

// La consulta como se escribía para un solo paciente: cada lista es "= ?".
std::string deUnPaciente(const std::string& base) {
  std::string r = base;
  for (std::size_t i = r.find("IN (?)"); i != std::string::npos; i = r.find("IN (?)", i))
    r.replace(i, 6, "= ?");
  return r;
}

std::vector<std::string> comoTexto(const ResultadoConsulta& r) {
  std::vector<std::string> lineas;
  std::string cols;
  for (const std::string& c : r.cols) cols += c + "|";
  lineas.push_back(cols);
  for (const Fila& f : r.rows) {
    std::string l;
    for (const std::string& c : r.cols) l += f.at(c) + "|";
    lineas.push_back(l);
  }
  return lineas;
}

class ConsultaLoteDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentral, {kBase});
    initQueries();
    aplicarCentral(kCentral);
    // Los pacientes 10 y 12 de las fixtures (expediente y caja) con códigos de texto: el 10 pasa
    // a "p10" y una fila de cada tabla a "P10"; el 12 a "q12" y una fila de cada tabla a "q12 ".
    // Más pacientes "Q12" (igual a "q12" según la colación) y "ñ1", con una receta de "Ñ1".
    ConexionDB db = conectarPrueba(kBase);
    codigosComoTexto(db, kBase);
    cambiarCodigo(db, kBase, "10", "p10");
    cambiarCodigo(db, kBase, "p10", "P10", true);
    cambiarCodigo(db, kBase, "12", "q12");
    cambiarCodigo(db, kBase, "q12", "q12 ", true);
    sqlPrueba(db,
              "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO) VALUES "
              "('Q12', 'Otro', 'Doce'), ('ñ1', 'Eñe', 'Uno')");
    sqlPrueba(db,
              "INSERT INTO RECETAS (CODIGOPACIENTE, FECHA, MEDICAMENTO) VALUES "
              "('Ñ1', '2024-03-01 10:00:00', 'Eñe')");
  }
  static void TearDownTestSuite() {
    borrarBasePrueba(kBase);
    borrarBasePrueba(kCentral);
  }

  ConexionDB db = conectarPrueba(kBase);
};

}  // namespace

TEST_F(ConsultaLoteDB, CadaPacienteRecibeLasFilasDeLaConsultaDeUnSoloCodigo) {
  // Lotes con códigos repartibles, iguales según la colación, repetidos, sin filas, con blancos
  // finales y fuera de ASCII; cuatro marcadores, así el primero queda completado.
  const std::vector<std::vector<std::string>> lotes = {
      {"p10", "11", "q12"}, {"p10", "P10"}, {"q12 ", "q12", "zz"},     {"q12", "Q12", "q12"},
      {"ñ1", "Ñ1", "N1"},   {"zz"},         {"Q12", "11", "p10", "ñ1"}};
  for (const char* nombre : kPorPaciente) {
    const std::string& base = textoQuery(nombre);
    ASSERT_FALSE(base.empty()) << nombre;
    for (const auto& codigos : lotes) {
      MedidaLote medida;
      auto r = consultarLote(db, base, codigos, 4, medida);
      ASSERT_TRUE(r) << nombre << ": " << r.mensaje();
      EXPECT_FALSE(medida.excedido);
      ASSERT_EQ(r.valor().size(), codigos.size());
      for (std::size_t i = 0; i < codigos.size(); ++i) {
        SCOPED_TRACE(std::string(nombre) + " con \"" + codigos[i] + "\"");
        std::vector<ArgumentoSQL> args(listasDeLote(base), codigos[i]);
        auto hoy = ejecutarQueryResultado(db, deUnPaciente(base), args);
        ASSERT_TRUE(hoy) << hoy.mensaje();
        EXPECT_EQ(comoTexto(r.valor()[i]), comoTexto(hoy.valor()));
      }
    }
  }
}

TEST_F(ConsultaLoteDB, LasFixturesTienenFilasEnCadaCasoDificil) {
  // Sin estas filas la prueba de arriba no vería nada que repartir.
  for (const char* sql : {"SELECT 1 FROM RECETAS WHERE CAST(CODIGOPACIENTE AS BINARY) = 'P10'",
                          "SELECT 1 FROM RECETAS WHERE CAST(CODIGOPACIENTE AS BINARY) = 'p10'",
                          "SELECT 1 FROM CARGOS WHERE CAST(CODIGOPACIENTE AS BINARY) = 'q12 '",
                          "SELECT 1 FROM CARGOS WHERE CAST(CODIGOPACIENTE AS BINARY) = 'q12'",
                          "SELECT 1 FROM RECETAS WHERE CODIGOPACIENTE = 'ñ1'"})
    EXPECT_GT(filasDe(db, sql), 0u) << sql;
}

TEST_F(ConsultaLoteDB, UnLoteQuePasaElTopeSeReconoceYUnoDeUnPacienteNo) {
  const std::string& base = textoQuery("obtenerHistoriasClinicas");
  MedidaLote chica{1};
  auto r = consultarLote(db, base, {"p10", "11"}, 4, chica);
  ASSERT_TRUE(r) << r.mensaje();
  EXPECT_TRUE(chica.excedido);

  MedidaLote sola{1};
  auto uno = consultarLote(db, base, {"p10"}, 4, sola);
  ASSERT_TRUE(uno) << uno.mensaje();
  EXPECT_FALSE(sola.excedido);
  std::vector<ArgumentoSQL> args{std::string("p10")};
  auto hoy = ejecutarQueryResultado(db, deUnPaciente(base), args);
  ASSERT_TRUE(hoy) << hoy.mensaje();
  EXPECT_FALSE(hoy.valor().rows.empty());
  EXPECT_EQ(comoTexto(uno.valor().front()), comoTexto(hoy.valor()));
}

TEST_F(ConsultaLoteDB, UnaSentenciaQueFallaDevuelveSuError) {
  MedidaLote medida;
  auto r = consultarLote(db, "SELECT NADA AS `_codigo` FROM RECETAS WHERE CODIGOPACIENTE IN (?)",
                         {"p10", "11"}, 4, medida);
  ASSERT_FALSE(r);
  EXPECT_NE(r.mensaje().find("NADA"), std::string::npos) << r.mensaje();
}

TEST_F(ConsultaLoteDB, UnLoteVacioOMayorQueSusMarcadoresEsUnError) {
  MedidaLote medida;
  EXPECT_FALSE(consultarLote(db, textoQuery("obtenerRecetas"), {}, 4, medida));
  auto r = consultarLote(db, textoQuery("obtenerRecetas"), {"a", "b", "c"}, 2, medida);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.mensaje(), "un lote de 3 pacientes con 2 marcadores");
}

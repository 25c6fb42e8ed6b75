// El nombre de la base de catálogos entra al SQL como identificador citado: un nombre válido con
// guion, acento grave o punto y coma da los mismos resultados que uno sencillo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ayuda/base_prueba.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"

namespace {

const char* const kClinica = "central_citada_clinica";
const char* const kCentralSencilla = "central_citada_sencilla";
const std::vector<std::string> kCentralesRaras = {"rev-central", "cen`tral;x", "c`; DROP x; --"};

struct Consulta {
  std::string nombre;
  std::string agregado;  // lo que se añade al texto (la lista IN de los diagnósticos)
  std::vector<ArgumentoSQL> args;
};

// Las consultas del catálogo que leen la base de catálogos, con argumentos de las fixtures.
const std::vector<Consulta> kConsultas = {
    {"obtenerDatosClinica", "", {}},
    {"obtenerListaMedicos", "", {}},
    {"obtenerDatosPaciente", "", {std::string("10")}},
    {"obtenerVacunas", "", {std::string("10"), std::string("10")}},
    {"obtenerAbonos", "", {std::string("12")}},
    {"diagnosticosCIE10", " (?,?)", {std::string("A00"), std::string("J00")}},
};

// Las filas de cada consulta de kConsultas con el catálogo apuntando a central.
std::vector<ResultadoConsulta> correrConCentral(const std::string& central) {
  initQueries();
  aplicarCentral(central);
  ConexionDB db = conectarPrueba(kClinica);
  std::vector<ResultadoConsulta> r;
  for (const Consulta& c : kConsultas) {
    auto res = ejecutarQueryResultado(db, textoQuery(c.nombre) + c.agregado, c.args);
    EXPECT_TRUE(res) << central << " " << c.nombre << ": " << (res ? "" : res.mensaje());
    r.push_back(res ? std::move(res).valor() : ResultadoConsulta{});
  }
  initQueries();
  return r;
}

class CentralCitada : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentralSencilla, {kClinica});
    for (const std::string& c : kCentralesRaras) crearBasesConFixtures(c, {});
  }
  static void TearDownTestSuite() {
    borrarBasePrueba(kClinica);
    borrarBasePrueba(kCentralSencilla);
    for (const std::string& c : kCentralesRaras) borrarBasePrueba(c);
  }
};

}  // namespace

TEST_F(CentralCitada, LasConsultasQueLeenCatalogosSonLasDeLaLista) {
  std::vector<std::string> conCentral;
  for (const auto& [nombre, texto] : initQueries())
    if (texto.find("CENTRAL.") != std::string::npos) conCentral.push_back(nombre);
  std::vector<std::string> enLista;
  for (const Consulta& c : kConsultas) enLista.push_back(c.nombre);
  std::sort(enLista.begin(), enLista.end());
  EXPECT_EQ(conCentral, enLista);
}

TEST_F(CentralCitada, NombresConGuionAcentoGraveOPuntoYComaDanLasMismasFilas) {
  const std::vector<ResultadoConsulta> sencilla = correrConCentral(kCentralSencilla);
  // Las filas vienen de los catálogos: un nombre que no llegara a la base no las daría.
  ASSERT_EQ(sencilla.size(), kConsultas.size());
  ASSERT_FALSE(sencilla[0].rows.empty());
  EXPECT_EQ(celdaDe(sencilla[0].rows[0], "País"), "México");
  EXPECT_EQ(sencilla[5].rows.size(), 2u);
  for (const std::string& central : kCentralesRaras) {
    const std::vector<ResultadoConsulta> rara = correrConCentral(central);
    ASSERT_EQ(rara.size(), kConsultas.size()) << central;
    for (std::size_t i = 0; i < kConsultas.size(); ++i) {
      EXPECT_EQ(rara[i].cols, sencilla[i].cols) << central << " " << kConsultas[i].nombre;
      EXPECT_EQ(rara[i].rows, sencilla[i].rows) << central << " " << kConsultas[i].nombre;
    }
  }
}

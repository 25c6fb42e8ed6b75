// El catálogo contra el esquema mínimo de tests/db (cada tabla solo con las columnas que sus
// consultas tienen acordadas, sin claves): cada sentencia se prepara tal como la arma la
// exportación, y una clínica chica exporta el mismo texto que con el esquema de hoy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "db/filtro_medicos.h"
#include "documentos/reportes_directos.h"
#include "expediente/diagnosticos.h"

namespace {

const char* const kMinima = "esquema_minimo";
const char* const kCentralMinima = "esquema_minimo_central";
const char* const kDeHoy = "esquema_de_hoy";
const char* const kCentralDeHoy = "esquema_de_hoy_central";

// Sentencias que la exportación arma con cada texto del catálogo: las de la agenda con el filtro
// de médicos y sin él, los diagnósticos completados con dos códigos y las demás con un código de
// paciente por "?". También la búsqueda de pacientes por médicos.
std::vector<std::pair<std::string, SentenciaSQL>> sentenciasDeLaExportacion() {
  std::vector<std::pair<std::string, SentenciaSQL>> r;
  for (const auto& [nombre, texto] : queries) {
    auto agenda = std::find_if(kReportesAgenda.begin(), kReportesAgenda.end(),
                               [&](const ReporteAgenda& ra) { return nombre == ra.query; });
    if (agenda != kReportesAgenda.end()) {
      r.emplace_back(nombre + " sin filtro", filtrarAgenda(texto, agenda->columnaMedico, {}));
      r.emplace_back(nombre + " con filtro", filtrarAgenda(texto, agenda->columnaMedico, {3, 5}));
    } else if (texto.size() > 3 && texto.compare(texto.size() - 3, 3, " IN") == 0) {
      r.emplace_back(nombre, SentenciaSQL{consultaConMarcadores(texto, 2),
                                          {std::string("A00"), std::string("DX1")}});
    } else {
      auto n = static_cast<std::size_t>(std::count(texto.begin(), texto.end(), '?'));
      r.emplace_back(nombre, SentenciaSQL{texto, std::vector<ArgumentoSQL>(n, std::string("1"))});
    }
  }
  r.emplace_back("pacientes por médicos", consultaPacientesPorMedicos({3, 5}));
  return r;
}

class EsquemaMinimoDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearCentralMinima(kCentralMinima);
    crearClinicaMinima(kMinima);
    crearCentralPrueba(kCentralDeHoy);
    crearClinicaPrueba(kDeHoy);
    for (const auto& [central, clinica] :
         {std::pair{kCentralMinima, kMinima}, std::pair{kCentralDeHoy, kDeHoy}}) {
      ConexionDB c = conectarPrueba(central);
      cargarArchivoSQL(c, dirFuente() + "/tests/db/fixtures_empates_central.sql");
      ConexionDB db = conectarPrueba(clinica);
      cargarArchivoSQL(db, dirFuente() + "/tests/db/fixtures_empates.sql");
    }
  }
  static void TearDownTestSuite() {
    for (const char* b : {kMinima, kCentralMinima, kDeHoy, kCentralDeHoy}) borrarBasePrueba(b);
  }
};

}  // namespace

// Una columna o clave que ninguna consulta tiene acordada no existe en el esquema mínimo, así que
// una sentencia que la lea (en su lista, sus uniones, su filtro o su orden) no se prepara.
TEST_F(EsquemaMinimoDB, CadaSentenciaDelCatalogoSePreparaConElFiltroDeMedicosYSinEl) {
  initQueries();
  aplicarCentral(kCentralMinima);
  ConexionDB db = conectarPrueba(kMinima);
  std::vector<std::pair<std::string, SentenciaSQL>> sentencias = sentenciasDeLaExportacion();
  // Las 30 del catálogo, las tres de la agenda dos veces, y la búsqueda por médicos.
  EXPECT_EQ(sentencias.size(), 34u);
  for (const auto& [nombre, s] : sentencias) {
    // Los catálogos compartidos se leen de la central mínima, no de la CENTRAL de hoy.
    EXPECT_EQ(s.texto.find("CENTRAL."), std::string::npos) << nombre;
    auto r = ejecutarQueryResultado(db, s.texto, s.args);
    EXPECT_TRUE(r) << nombre << ": " << (r ? "" : r.mensaje());
  }
}

// Las claves que el esquema de hoy supuso y que las consultas ya no leen: están en él y no en el
// mínimo, que por eso descubre a una consulta que vuelva a leerlas.
TEST_F(EsquemaMinimoDB, ElEsquemaMinimoNoTieneLasClavesSupuestas) {
  ConexionDB minima = conectarPrueba(kMinima);
  ConexionDB deHoy = conectarPrueba(kDeHoy);
  for (const char* tabla :
       {"HISTORIACLINICA", "SIGNOS_VITALES", "A_MEDICOFECHANOLABORABLE", "COTIZACIONES",
        "ABONOFORMAPAGO", "ANALISIS_CLINICOS_DET", "ANALISIS_CLINICOS_GRAF",
        "ANALISIS_CLINICOS_RES", "ESTUDIOS_GABINETE_DET", "ESTUDIOS_GABINETE_RES",
        "REGISTROS_PRENATAL_IMAGENES"}) {
    const std::string sql = std::string("SELECT ID FROM ") + tabla;
    EXPECT_NO_THROW(filasDe(deHoy, sql)) << sql;
    EXPECT_THROW(filasDe(minima, sql), std::runtime_error) << sql;
  }
}

// La misma clínica (con empates en cada lista) cargada en el esquema mínimo y en el de hoy, cuyas
// claves primarias ordenan las filas de otra manera: cada PDF de una exportación de los cinco
// módulos tiene el mismo texto.
TEST_F(EsquemaMinimoDB, ExportacionDeTodosLosModulosDaElMismoTextoQueConElEsquemaDeHoy) {
  std::map<std::string, std::string> textos[2];
  const std::pair<const char*, const char*> bases[] = {{kMinima, kCentralMinima},
                                                       {kDeHoy, kCentralDeHoy}};
  for (int i = 0; i < 2; ++i) {
    CarpetaTemporal dir;
    std::filesystem::create_directories(dir.en("clientes/") + bases[i].first);
    escribirArchivo(dir.en("clientes/") + bases[i].first + "/nota.txt", "archivo del cliente");
    prepararCarpetaExportar(
        dir, std::string(",\"central\":\"") + bases[i].second + "\",\"clientes_dir\":\"clientes\"");
    SalidaProceso s =
        correrExportar(dir, bases[i].first, "general,expedientes,agenda,caja,archivos", "clave");
    ASSERT_EQ(s.codigo, 0) << bases[i].first << ": " << s.error;
    EXPECT_EQ(estatusJson(dir)["estatus"], "COMPLETADO");
    textos[i] = textosExportacion(dir, bases[i].first);
  }
  // Clínica, médicos, pacientes, las tres listas de la agenda y expediente y caja de dos
  // pacientes.
  EXPECT_EQ(textos[0].size(), 10u);
  ASSERT_EQ(textos[0].size(), textos[1].size());
  for (const auto& [ruta, texto] : textos[1]) {
    ASSERT_EQ(textos[0].count(ruta), 1u) << ruta;
    EXPECT_EQ(textos[0][ruta], texto) << ruta;
  }
}

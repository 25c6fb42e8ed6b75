// Listas dibujadas según llegan sus filas: una tabla de muchas páginas alimentada fila por fila
// desde el servidor, y un resultado que falla a mitad de sus filas (en el ejecutor y en una
// exportación de la agenda).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/pdf_herramientas.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "db/filtro_medicos.h"
#include "reportes/tabla.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const char* const kBase = "agenda_por_filas";
const char* const kCentral = "agenda_por_filas_central";
const int kFilas = 400;
const int kCitas = 60;
const int kCitaEnvenenada = 20;  // en orden de fecha descendente llega en el lugar 41

class AgendaPorFilasDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearCentralPrueba(kCentral);
    crearClinicaPrueba(kBase);
    ConexionDB db = conectarPrueba(kBase);
    // Filas numeradas; cada novena trae una nota de 6 líneas, que se corta en los saltos.
    sqlPrueba(db, "CREATE TABLE FILAS (ID INT PRIMARY KEY, NOTA TEXT)");
    sqlPrueba(db,
              "INSERT INTO FILAS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
              "WHERE i < " +
                  std::to_string(kFilas) +
                  ") SELECT i, IF(i MOD 9 = 0, CONCAT_WS('\\n', CONCAT('nota-', LPAD(i, 4, '0'), "
                  "'-1'), CONCAT('nota-', LPAD(i, 4, '0'), '-2'), CONCAT('nota-', LPAD(i, 4, "
                  "'0'), '-3'), CONCAT('nota-', LPAD(i, 4, '0'), '-4'), CONCAT('nota-', LPAD(i, "
                  "4, '0'), '-5'), CONCAT('nota-', LPAD(i, 4, '0'), '-6')), 'corta') FROM n");
    // Agenda cuya cita kCitaEnvenenada falla al enviarse: su usuario pasa por una función que
    // señala un error en esa cita, después de ordenar.
    sqlPrueba(db, "RENAME TABLE D_AGENDA TO D_AGENDA_BASE");
    sqlPrueba(db,
              "INSERT INTO D_AGENDA_BASE (N_CITA, CODIGOPACIENTE, CODIGOMEDICO, CODIGOUSUARIO, "
              "SUCURSAL, HORAINICIAL, HORAFINAL, C_ESTATUS, TIPO_CITA) WITH RECURSIVE n(i) AS "
              "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(kCitas) +
                  ") SELECT i, 1, 1, 1, 1, '2024-01-01' + INTERVAL i HOUR, '2024-01-01' + "
                  "INTERVAL i HOUR, 1, 0 FROM n");
    // El orden de las citas nombra columnas del paciente, el médico, la sucursal y la etiqueta.
    // Vacías y en MyISAM, esas tablas son constantes: el plan ordena solo las citas y junta lo
    // demás fila por fila al enviar. Los usuarios van con un índice que no es único, así que su
    // unión no se elimina y calcula el usuario de cada cita al enviarla.
    for (const char* t : {"PACIENTE", "MEDICOS", "CLINICA", "C_ETIQUETAS_AGENDA"})
      sqlPrueba(db, std::string("ALTER TABLE ") + t + " ENGINE=MyISAM");
    sqlPrueba(db, "ALTER TABLE C_USUARIO DROP PRIMARY KEY, ADD KEY (CODIGOUSUARIO)");
    sqlPrueba(db,
              "INSERT INTO C_USUARIO (CODIGOUSUARIO, NOMBRE) VALUES (1, 'Recepción'), (2, 'Caja')");
    sqlPrueba(db,
              "INSERT INTO VIDEOCONSULTAS (ID_CITA, CONCEPTO) SELECT N_CITA, 1 FROM D_AGENDA_BASE");
    sqlPrueba(db, "ANALYZE TABLE D_AGENDA_BASE, VIDEOCONSULTAS, C_USUARIO");
    sqlPrueba(db,
              "CREATE FUNCTION USUARIO_ENVENENADO(n INT, u INT) RETURNS INT DETERMINISTIC "
              "BEGIN IF n = " +
                  std::to_string(kCitaEnvenenada) +
                  " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'cita envenenada'; END IF; "
                  "RETURN u; END");
    sqlPrueba(db,
              "CREATE VIEW D_AGENDA AS SELECT N_CITA, CODIGOPACIENTE, CODIGOMEDICO, "
              "USUARIO_ENVENENADO(N_CITA, CODIGOUSUARIO) AS CODIGOUSUARIO, SUCURSAL, ETIQUETAS, "
              "HORAINICIAL, HORAFINAL, C_ESTATUS, TIPO_CITA FROM D_AGENDA_BASE");
  }
  static void TearDownTestSuite() {
    borrarBasePrueba(kBase);
    borrarBasePrueba(kCentral);
  }
};

// Las palabras de cada página (pdftotext -layout, páginas separadas por salto de hoja).
std::vector<std::vector<std::string>> palabrasPorPagina(const std::string& pdf) {
  std::vector<std::vector<std::string>> paginas;
  std::stringstream hojas(textoPDFLayout(pdf));
  std::string hoja;
  while (std::getline(hojas, hoja, '\f')) {
    std::stringstream ss(hoja);
    std::vector<std::string> palabras;
    std::string p;
    while (ss >> p) palabras.push_back(p);
    if (!palabras.empty()) paginas.push_back(std::move(palabras));
  }
  return paginas;
}

std::string numero4(int i) {
  std::string s = std::to_string(i);
  return std::string(4 - s.size(), '0') + s;
}

}  // namespace

TEST_F(AgendaPorFilasDB, TablaDeMuchasPaginasDesdeUnResultadoLeidoPorFilas) {
  CarpetaTemporal dir;
  ConexionDB db = conectarPrueba(kBase);
  ConfigPDF cfg;
  cfg.FontDir = dirFuente();
  Reporte r = nuevoReporte(cfg, Empresa{"Tembrel - prueba", "", ""}, dir.en("filas.pdf"));
  r.pdf.agregarPagina();
  tituloGeneral(r, "Filas");
  TablaPorFilas tabla = empezarTabla(r, {});
  int columnasRecibidas = 0;
  ReceptorFilas receptor{[&](const std::vector<std::string>& cols) {
                           ++columnasRecibidas;
                           tabla = empezarTabla(r, cols);
                         },
                         [&](Fila f) { agregarFilaTabla(tabla, f); }};
  Estado e = ejecutarQueryPorFilas(
      db,
      "SELECT ID AS `_id`, CONCAT('fila-', LPAD(ID, 4, '0')) AS `Renglón`, NOTA AS `Nota` "
      "FROM FILAS ORDER BY ID",
      {}, receptor);
  ASSERT_TRUE(e) << e.mensaje();
  terminarTabla(tabla);
  EXPECT_EQ(columnasRecibidas, 1);
  EXPECT_EQ(tabla.filas, static_cast<std::size_t>(kFilas));
  const std::string pdf = dir.en("filas.pdf");
  ASSERT_TRUE(escribirReporte(r, pdf));
  revisarConQpdf(pdf);

  std::vector<std::vector<std::string>> paginas = palabrasPorPagina(pdf);
  ASSERT_GE(paginas.size(), 5u);
  std::vector<std::string> renglones, notas, esperadosRenglones, esperadasNotas;
  std::map<std::string, std::set<std::size_t>> paginasDeNota;  // "nota-NNNN" → sus páginas
  for (std::size_t p = 0; p < paginas.size(); ++p) {
    SCOPED_TRACE("página " + std::to_string(p + 1));
    const auto& ps = paginas[p];
    // El encabezado de la tabla, una vez por página y antes de cualquier fila.
    auto enc = std::find(ps.begin(), ps.end(), "Renglón");
    ASSERT_NE(enc, ps.end());
    EXPECT_EQ(std::count(ps.begin(), ps.end(), "Renglón"), 1);
    EXPECT_EQ(std::count(ps.begin(), ps.end(), "Nota"), 1);
    EXPECT_EQ(std::count(ps.begin(), ps.end(), "_id"), 0);
    for (auto it = ps.begin(); it != enc; ++it)
      EXPECT_TRUE(it->rfind("fila-", 0) != 0 && it->rfind("nota-", 0) != 0) << *it;
    for (const std::string& w : ps) {
      if (w.rfind("fila-", 0) == 0) renglones.push_back(w);
      if (w.rfind("nota-", 0) == 0) {
        notas.push_back(w);
        paginasDeNota[w.substr(0, 9)].insert(p);
      }
    }
  }
  int notasCortadas = 0;
  for (const auto& [nota, ps] : paginasDeNota) notasCortadas += ps.size() > 1 ? 1 : 0;
  for (int i = 1; i <= kFilas; ++i) {
    esperadosRenglones.push_back("fila-" + numero4(i));
    if (i % 9 == 0)
      for (int l = 1; l <= 6; ++l)
        esperadasNotas.push_back("nota-" + numero4(i) + "-" + std::to_string(l));
  }
  // En orden, ninguna perdida ni repetida en los saltos.
  EXPECT_EQ(renglones, esperadosRenglones);
  EXPECT_EQ(notas, esperadasNotas);
  EXPECT_GE(notasCortadas, 1) << "ninguna fila quedó partida entre dos páginas";
}

TEST_F(AgendaPorFilasDB, ResultadoQueFallaAMitadDeSusFilas) {
  initQueries();
  SentenciaSQL s = filtrarAgenda(textoQuery("obtenerCitas"), "A.CODIGOMEDICO", {});
  ConexionDB db = conectarPrueba(kBase);
  std::vector<std::string> ids;
  ReceptorFilas receptor{[](const std::vector<std::string>&) {},
                         [&](Fila f) { ids.push_back(f.at("ID")); }};
  Estado e = ejecutarQueryPorFilas(db, s.texto, s.args, receptor);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.mensaje(), "cita envenenada");
  // Las filas anteriores a la envenenada ya llegaron, en orden, antes del error.
  std::vector<std::string> esperados;
  for (int i = kCitas; i > kCitaEnvenenada; --i) esperados.push_back(std::to_string(i));
  EXPECT_EQ(ids, esperados);
  // La conexión sigue sirviendo para la siguiente sentencia.
  auto r = ejecutarQueryResultado(db, "SELECT COUNT(*) AS n FROM FILAS");
  ASSERT_TRUE(r) << r.mensaje();
  EXPECT_EQ(r.valor().rows.at(0).at("n"), std::to_string(kFilas));
}

TEST_F(AgendaPorFilasDB, ExportacionDeAgendaQueFallaAMitadDeSusFilas) {
  CarpetaTemporal dir;
  prepararCarpetaExportar(dir, std::string(",\"central\":\"") + kCentral + "\"");
  SalidaProceso s = correrExportar(dir, kBase, "agenda", "clave");
  EXPECT_EQ(s.codigo, 1);
  nlohmann::json est = estatusJson(dir);
  EXPECT_EQ(est["estatus"], "ERROR");
  EXPECT_EQ(est["mensaje"], "cita envenenada");
  EXPECT_TRUE(esDiagnostico(s.error, "cita envenenada")) << s.error;
  std::vector<std::string> lineas = lineasBitacora(dir);
  ASSERT_GE(lineas.size(), 2u);
  EXPECT_EQ(lineas.back(), "ERROR cita envenenada");
  // La sentencia de las citas quedó escrita antes del error.
  EXPECT_EQ(lineas[lineas.size() - 2].rfind("SQL   SELECT A.N_CITA AS `ID`", 0), 0u)
      << lineas[lineas.size() - 2];
  // Ningún reporte de citas bajo su nombre final, y ningún ZIP.
  const std::string agenda = dir.en("exportaciones/agenda_por_filas/Agenda");
  EXPECT_TRUE(fs::is_directory(agenda));
  EXPECT_FALSE(fs::exists(agenda + "/CitasAgendadas.pdf"));
  EXPECT_FALSE(fs::exists(dir.en("exportaciones/agenda_por_filas.zip")));
}

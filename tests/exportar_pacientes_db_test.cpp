// Exportaciones con expedientes y caja, con el binario: una carpeta por paciente con sus
// documentos, bitácora y estatus del bucle, nombres difíciles y una consulta que falla a mitad.
#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/pdf_herramientas.h"

namespace fs = std::filesystem;

namespace {

// Runs the export binary against clinics built once for the whole suite, then checks the exit
// code, the status JSON, the log and the files left on disk. Two clinic bases supply the patients:
// one loaded from fixtures, the other with hard names. Two central bases differ in whether the
// CIE-10 table exists. The bases are shared by the tests, so isolation comes from each test
// working in its own temporary folder.
const char* const kBase = "exportar_pacientes";
const char* const kNombres = "exportar_pacientes_nombres";
const char* const kCentral = "exportar_pacientes_central";
const char* const kCentralRota = "exportar_pacientes_sin_cie";

// Las líneas de la bitácora que no son SQL.
std::vector<std::string> sinSQL(const std::vector<std::string>& lineas) {
  std::vector<std::string> r;
  // rfind with position 0 can only match at the start, so a line is dropped for its "SQL" level
  // and not for mentioning SQL further on.
  for (const std::string& l : lineas)
    if (l.rfind("SQL", 0) != 0) r.push_back(l);
  return r;
}

// Compares whole strings, so trailing and doubled blanks count: "18 -  Zoë Núñez " does not match
// the same text without its last blank.
bool contiene(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

class ExportarPacientesDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentral, {kBase});
    crearCentralPrueba(kCentralRota);
    ConexionDB rota = conectarPrueba(kCentralRota);
    // Only this table goes, so an export using this central base runs normally until a query needs
    // the CIE-10 catalogue.
    sqlPrueba(rota, "DROP TABLE DIAGNOSTICOS_2024");

    // Nombres con "/", ":" y blancos al final; el tercero tiene un diagnóstico CIE-10.
    crearClinicaPrueba(kNombres);
    ConexionDB n = conectarPrueba(kNombres);
    sqlPrueba(n,
              "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, APELLIDO_MATERNO) "
              "VALUES (17, 'Ana María /', 'López:', 'Hijo '), (18, ' Zoë', 'Núñez', ''), "
              "(19, 'Luis', 'Paz', 'Gil')");
    // There is no column list, so the values depend on the column order of the table. Patient 19
    // owns the only note, and the diagnosis inserted next points to it.
    sqlPrueba(n,
              "INSERT INTO NOTAS_EVOLUCION VALUES (1, 19, NULL, '2024-01-20 09:00:00', 1, 'Nota')");
    sqlPrueba(n, "INSERT INTO NOTAS_EVOLUCION_DIAGNOSTICOS VALUES (1, 1, 19, 'A00')");
  }
  static void TearDownTestSuite() {
    for (const char* b : {kBase, kNombres, kCentral, kCentralRota}) borrarBasePrueba(b);
  }

  // The fragment starts with a comma because it continues a JSON object that already has other
  // keys. The batch test builds its own fragment, since it also sets the batch size.
  void preparar(CarpetaTemporal& dir, const char* central = kCentral) {
    prepararCarpetaExportar(dir, std::string(",\"central\":\"") + central + "\"");
  }
};

}  // namespace

TEST_F(ExportarPacientesDB, CincoModulosUnaCarpetaPorPacienteConSusDocumentos) {
  CarpetaTemporal dir;
  preparar(dir);
  SalidaProceso s = correrExportar(dir, kBase, "general,expedientes,agenda,caja,archivos", "clave");
  ASSERT_EQ(s.codigo, 0) << s.error;
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["estatus"], "COMPLETADO");
  EXPECT_EQ(e["pacientes_total"], 3);
  EXPECT_EQ(e["progreso"], 100);

  // Juan Pérez López; Rosa sin apellido paterno (nombre NULL); Pedro Sala con un blanco final.
  const std::string base = dir.en(std::string("exportaciones/") + kBase);
  std::vector<std::string> pacientes;
  // Keeps the files inside patient folders: reports at the root, such as Pacientes.pdf, have no
  // slash, and those under Agenda/ are excluded by prefix.
  for (const std::string& a : archivosBajo(base))
    if (a.find('/') != std::string::npos && a.rfind("Agenda/", 0) != 0) pacientes.push_back(a);
  // The order is part of the comparison. Here Caja comes before Expediente, while the log checked
  // below has them in the order they were generated, Expediente first.
  EXPECT_EQ(pacientes,
            (std::vector<std::string>{
                "10 - Juan Pérez López/10 - Caja.pdf", "10 - Juan Pérez López/10 - Expediente.pdf",
                "11 - /11 - Caja.pdf", "11 - /11 - Expediente.pdf", "12 - Pedro Sala/12 - Caja.pdf",
                "12 - Pedro Sala/12 - Expediente.pdf"}));
  for (const std::string& p : pacientes) revisarConQpdf(base + "/" + p);
  // El subtítulo lleva el nombre sin limpiar.
  std::string exp = textoPDF(base + "/10 - Juan Pérez López/10 - Expediente.pdf");
  // Position 0 requires the document text to begin with this heading, not merely to contain it.
  EXPECT_EQ(exp.rfind(std::string("Tembrel - ") + kBase + "\n10 - Juan Pérez López\nPaciente\n", 0),
            0u)
      << exp;
  EXPECT_NE(exp.find("CONSULTA 05/02/2024"), std::string::npos);
  EXPECT_NE(textoPDF(base + "/12 - Pedro Sala/12 - Caja.pdf").find("$2,184.50"), std::string::npos);

  // Bitácora: después del módulo general y antes de la agenda, un bloque por paciente.
  std::vector<std::string> l = sinSQL(lineasBitacora(dir));
  // The search runs on the log without SQL lines, so the entries around this one are neighbours
  // and can be checked by offset.
  auto desde = std::find(l.begin(), l.end(), "INFO  Iniciando exportación de 3 paciente(s)");
  ASSERT_NE(desde, l.end());
  const std::string gen = std::string("INFO  Generado: exportaciones/") + kBase + "/";
  EXPECT_EQ(*(desde - 1), gen + "Pacientes.pdf");
  // Ten lines: three for each of the three patients (the heading, Expediente, Caja) plus the one
  // that opens the agenda. Pedro Sala keeps his final blank in the heading but loses it in the
  // path.
  EXPECT_EQ(
      std::vector<std::string>(desde + 1, desde + 11),
      (std::vector<std::string>{
          "INFO  [1/3] 10 - Juan Pérez López", gen + "10 - Juan Pérez López/10 - Expediente.pdf",
          gen + "10 - Juan Pérez López/10 - Caja.pdf", "INFO  [2/3] 11 - ",
          gen + "11 - /11 - Expediente.pdf", gen + "11 - /11 - Caja.pdf",
          "INFO  [3/3] 12 - Pedro Sala ", gen + "12 - Pedro Sala/12 - Expediente.pdf",
          gen + "12 - Pedro Sala/12 - Caja.pdf", "INFO  Exportando agenda"}));

  // Y en el archivo cifrado.
  std::vector<std::string> entradas = entradasZip(base + ".zip", "clave");
  EXPECT_TRUE(contiene(
      entradas, std::string(kBase) + "_Registros/10 - Juan Pérez López/10 - Expediente.pdf"));
  EXPECT_TRUE(contiene(entradas, std::string(kBase) + "_Registros/11 - /11 - Caja.pdf"));
}

TEST_F(ExportarPacientesDB, SoloCajaYNombresDificiles) {
  CarpetaTemporal dir;
  preparar(dir);
  SalidaProceso s = correrExportar(dir, kNombres, "caja", "clave");
  ASSERT_EQ(s.codigo, 0) << s.error;
  EXPECT_EQ(estatusJson(dir)["pacientes_total"], 3);
  const std::string base = dir.en(std::string("exportaciones/") + kNombres);
  // For patient 17, "/" and ":" each become "-" and the final blank is trimmed, so "Ana María /
  // López: Hijo " gives "Ana María - López- Hijo". Patient 18 also loses the leading blank.
  EXPECT_EQ(archivosBajo(base),
            (std::vector<std::string>{"17 - Ana María - López- Hijo/17 - Caja.pdf",
                                      "18 - Zoë Núñez/18 - Caja.pdf",
                                      "19 - Luis Paz Gil/19 - Caja.pdf"}));
  // La bitácora y el documento muestran el nombre tal cual.
  EXPECT_TRUE(contiene(lineasBitacora(dir), "INFO  [1/3] 17 - Ana María / López: Hijo "));
  // The second blank after the dash is the one that starts ' Zoë'; the one at the end is the
  // separator before an empty APELLIDO_MATERNO.
  EXPECT_TRUE(contiene(lineasBitacora(dir), "INFO  [2/3] 18 -  Zoë Núñez "));
  std::string caja = textoPDF(base + "/17 - Ana María - López- Hijo/17 - Caja.pdf");
  EXPECT_NE(caja.find("17 - Ana María / López: Hijo"), std::string::npos) << caja;
}

TEST_F(ExportarPacientesDB, ConsultaQueFallaAMitadDejaLosLotesAnteriores) {
  // Sin catálogo CIE-10, el tercer paciente (el único con un diagnóstico) hace fallar su lote, el
  // segundo de lotes de dos: los del primero quedan completos y del tercero no hay nada.
  CarpetaTemporal dir;
  // With batches of two, patients 17 and 18 form the first and 19 is alone in the second, so the
  // failure comes after a complete batch.
  prepararCarpetaExportar(
      dir, std::string(",\"central\":\"") + kCentralRota + "\",\"pacientes_por_lote\":2");
  SalidaProceso s = correrExportar(dir, kNombres, "expedientes,caja", "clave");
  EXPECT_EQ(s.codigo, 1);
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["estatus"], "ERROR");
  // Looks only for the table name, so the test does not depend on the rest of the database error
  // text.
  EXPECT_NE(e["mensaje"].get<std::string>().find("DIAGNOSTICOS_2024"), std::string::npos)
      << e.dump();
  EXPECT_EQ(e["pacientes_total"], 3);
  // Progress stays at what was finished: 2 of 3 patients is 66.666..., kept with two decimals.
  EXPECT_EQ(e["progreso"], 66.67);
  const std::string base = dir.en(std::string("exportaciones/") + kNombres);
  EXPECT_EQ(archivosBajo(base),
            (std::vector<std::string>{"17 - Ana María - López- Hijo/17 - Caja.pdf",
                                      "17 - Ana María - López- Hijo/17 - Expediente.pdf",
                                      "18 - Zoë Núñez/18 - Caja.pdf",
                                      "18 - Zoë Núñez/18 - Expediente.pdf"}));
  // Checked apart from the file list because that list would not reveal an empty folder.
  EXPECT_FALSE(fs::exists(base + "/19 - Luis Paz Gil"));
  for (const std::string& p : archivosBajo(base)) revisarConQpdf(base + "/" + p);
  EXPECT_FALSE(fs::exists(base + ".zip"));
  const std::vector<std::string> l = lineasBitacora(dir);
  EXPECT_TRUE(contiene(l, "INFO  [2/3] 18 -  Zoë Núñez "));
  // The patient's heading must be missing too: a batch whose queries fail announces none of its
  // patients.
  EXPECT_FALSE(contiene(l, "INFO  [3/3] 19 - Luis Paz Gil"));
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back().rfind("ERROR", 0), 0u) << l.back();
}

TEST_F(ExportarPacientesDB, FiltroQueNoDejaPacientes) {
  CarpetaTemporal dir;
  preparar(dir);
  // No patient is left for this doctor code, and that counts as a successful export, with exit
  // code 0.
  SalidaProceso s = correrExportar(dir, kBase, "expedientes", "clave", {"-medic", "424242"});
  ASSERT_EQ(s.codigo, 0) << s.error;
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["pacientes_total"], 0);
  // With a total of zero there is no ratio to compute, yet a finished run must still report 100.
  EXPECT_EQ(e["progreso"], 100);
  EXPECT_TRUE(contiene(lineasBitacora(dir), "INFO  Iniciando exportación de 0 paciente(s)"));
  EXPECT_TRUE(archivosBajo(dir.en(std::string("exportaciones/") + kBase)).empty());
}

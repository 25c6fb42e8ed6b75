// Alcance contra el servidor de pruebas: conteos, nombres de base raros y fallas.
#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/base_prueba.h"
#include "ayuda/patron.h"
#include "ayuda/proceso.h"

namespace {

// Sangría de dos espacios a tabuladores, para escribir el JSON esperado legible.
std::string tabular(const std::string& texto) {
  std::string r;
  bool inicio = true;
  for (std::size_t i = 0; i < texto.size(); i++) {
    // Only pairs of spaces at the start of a line become tabs: "    \"a\"  1" gives two tabs, and
    // the two spaces after "a" stay. The first other character ends the indentation until the next
    // newline.
    if (inicio && texto.compare(i, 2, "  ") == 0) {
      r += '\t';
      // Together with the loop's own increment this skips both spaces of the pair.
      i++;
      continue;
    }
    inicio = texto[i] == '\n';
    r += texto[i];
  }
  return r;
}

// Builds a JSON array already indented for its place inside "alcance": six spaces before each
// brace, which tabular later turns into three tabs. Names go in unescaped, so they must not hold
// quotes or backslashes. The last element takes no comma.
std::string conteos(const std::vector<std::pair<std::string, int>>& lista) {
  std::string r = "[\n";
  for (std::size_t i = 0; i < lista.size(); i++) {
    r += "      {\n        \"nombre\": \"" + lista[i].first +
         "\",\n        \"total\": " + std::to_string(lista[i].second) + "\n      }" +
         (i + 1 < lista.size() ? ",\n" : "\n");
  }
  return r + "    ]";
}

// These expected totals follow from the rows that llenar inserts, so both must change together.
// Here two D_AGENDA rows give 2 and one A_MEDICOFECHANOLABORABLE row gives 1; a category without
// rows is still listed, with 0.
const std::string kAgenda = conteos({{"Citas", 2}, {"Otros eventos", 1}, {"Citas de control", 0}});
const std::string kCaja = conteos({{"Cargos", 3}, {"Abonos", 0}, {"Cotizaciones", 1}});
// Vacunas adds up two tables: two rows in REGISTROS_VACUNAS and one in OTRAS_VACUNAS make 3.
const std::string kExpedientes = conteos({{"Pacientes", 2},
                                          {"Notas de evolución", 1},
                                          {"Notas adicionales", 0},
                                          {"Recetas", 0},
                                          {"Órdenes de análisis clínicos", 0},
                                          {"Órdenes de estudios de gabinete", 0},
                                          {"Registros de crecimiento", 0},
                                          {"Registros prenatales", 0},
                                          {"Vacunas", 3},
                                          {"Imágenes", 0},
                                          {"Documentos", 0},
                                          {"Enlaces externos", 0},
                                          {"Historias clínicas", 0},
                                          {"Formatos", 1}});
const std::string kGeneral = conteos({{"Médicos", 1}, {"Clínicas", 2}});

// Filas de muestra con conteos distintos por tabla.
void llenar(const std::string& base) {
  // Inserts fixed keys and deletes nothing, so the expected totals hold only if the tables start
  // out empty.
  ConexionDB db = conectarPrueba(base);
  for (const char* sql : {
           "INSERT INTO MEDICOS (CODIGOMEDICO, NOMBRE) VALUES (1, 'Ana')",
           "INSERT INTO CLINICA (CODIGOCLINICA, NOMBRECLINICA) VALUES (1, 'Matriz'), (2, 'Sur')",
           "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE) VALUES (10, 'Luis'), (11, 'Eva')",
           "INSERT INTO NOTAS_EVOLUCION (CODIGOPACIENTE, FECHA) VALUES (10, NOW())",
           "INSERT INTO REGISTROS_VACUNAS (CODIGOPACIENTE, ID_DOSIS) VALUES (10, 1), (11, 1)",
           "INSERT INTO OTRAS_VACUNAS (CODIGOPACIENTE, NOMBRE) VALUES (10, 'Influenza')",
           "INSERT INTO DOC_FORMATOS (CODIGOPACIENTE) VALUES (11)",
           "INSERT INTO CARGOS (CODIGOPACIENTE, IMPORTE) VALUES (10, 1), (10, 2), (11, 3)",
           "INSERT INTO COTIZACIONES (FOLIOCOTIZACION, CODIGOPACIENTE) VALUES (1, 10)",
           "INSERT INTO D_AGENDA (CODIGOPACIENTE, CODIGOMEDICO) VALUES (10, 1), (11, 1)",
           "INSERT INTO A_MEDICOFECHANOLABORABLE (CODIGOMEDICO, TIPO) VALUES (0, 1)",
       })
    sqlPrueba(db, sql);
}

// Gives each test its own temporary folder with a configuration and an earlier status file, and
// runs the exporter as a separate process inside it. The database is shared by the suite and is
// not created in SetUp, so a test that counts rows must call prepararClinica first.
class AlcanceDB : public ::testing::Test {
 protected:
  // La clínica de muestra, solo para las pruebas que cuentan.
  static void prepararClinica() {
    crearClinicaPrueba(kBase);
    llenar(kBase);
  }
  static void TearDownTestSuite() { borrarBasePrueba(kBase); }
  void SetUp() override {
    escribirArchivo(dir.en("config.json"), configPrueba(",\"clientes_dir\":\"clientes\""));
    std::filesystem::create_directories(dir.en("exportaciones"));
    // Planted before the run so that sinEfectos can tell an untouched status file from a rewritten
    // one.
    escribirArchivo(dir.en("exportaciones/estatus.json"), kEstatus);
  }
  SalidaProceso alcance(const std::string& base, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"-accion", "alcance", "-db", base};
    args.insert(args.end(), extra.begin(), extra.end());
    // The exporter runs with the temporary folder as its working directory, next to the
    // config.json written in SetUp.
    return ejecutarExportador(args, dir.ruta());
  }
  // El estatus previo no cambia y no se abre bitácora.
  void sinEfectos() {
    EXPECT_EQ(leerArchivo(dir.en("exportaciones/estatus.json")), kEstatus);
    EXPECT_FALSE(std::filesystem::exists(dir.en("exportaciones/exportacion.log")));
  }

  static constexpr const char* kBase = "prueba_alcance";
  static constexpr const char* kEstatus = "{\n\t\"estatus\": \"COMPLETADO\"\n}";
  CarpetaTemporal dir;
};

}  // namespace

TEST_F(AlcanceDB, TodosLosModulosConElFormatoExacto) {
  prepararClinica();
  std::filesystem::create_directories(dir.en("clientes/prueba_alcance"));
  // 3 << 20 is 3,145,728 bytes, exactly 3 MB of 1,048,576 bytes each: this single file accounts
  // for "archivos_total": 1 and "peso_mb": 3 below.
  escribirArchivo(dir.en("clientes/prueba_alcance/a.jpg"), std::string(3 << 20, 'x'));
  SalidaProceso s = alcance(kBase);
  ASSERT_EQ(s.codigo, 0) << s.error;
  // Nothing is expected on standard error because the client's folder exists; without it the
  // notice checked in the next test would appear.
  EXPECT_EQ(s.error, "");
  // Compares the whole text, so module order, tabs and the final newline are part of what is
  // checked.
  EXPECT_EQ(s.salida,
            tabular("{\n  \"db\": \"prueba_alcance\",\n  \"alcance\": {\n    \"agenda\": " +
                    kAgenda + ",\n    \"caja\": " + kCaja +
                    ",\n    \"expedientes\": " + kExpedientes + ",\n    \"general\": " + kGeneral +
                    "\n  },\n  \"archivos_total\": 1,\n  \"peso_mb\": 3\n}\n"));
  sinEfectos();
  // Un lector independiente acepta el documento.
  escribirArchivo(dir.en("salida.json"), s.salida);
  EXPECT_EQ(ejecutarShell("python3 -m json.tool salida.json >/dev/null", dir.ruta()).codigo, 0);
}

// Un back end que lee una salida llena o cerrada no recibe nada: el estado 1 se lo dice. Sin
// carpeta del cliente, tras el diagnóstico va el aviso de "archivos".
TEST_F(AlcanceDB, SalidaLlenaOCerradaDaEstado1ConDiagnostico) {
  prepararClinica();
  const std::string kSinCarpeta =
      "INFO Sin carpeta de archivos del cliente: no existe clientes/prueba_alcance ni "
      "clientes/PRUEBA_ALCANCE; el ZIP no lleva archivos del cliente\n";
  struct Caso {
    const char* redireccion;
    // /dev/full opens normally but fails on write with ENOSPC, while >&- starts the program with
    // descriptor 1 already closed. They are two different failures, hence the two messages.
    const char* motivo;
  } casos[] = {{">/dev/full", "No space left on device"}, {">&-", "no está abierta para escribir"}};
  for (const Caso& c : casos) {
    // With exec the exporter takes the shell's place, so the redirection and the exit status are
    // its own.
    SalidaProceso r = ejecutarShell(std::string("exec ") + EXPORTADOR_BIN +
                                        " -accion alcance -db " + kBase + " " + c.redireccion,
                                    dir.ruta());
    EXPECT_EQ(r.codigo, 1) << c.redireccion;
    EXPECT_TRUE(coincide(r.error, std::string("####/##/## ##:##:## No se pudo escribir la salida "
                                              "estándar: ") +
                                      c.motivo + "\n" + kSinCarpeta))
        << c.redireccion << ": " << r.error;
    sinEfectos();
  }
}

TEST_F(AlcanceDB, GeneralSoloJuntoAOtroModulo) {
  prepararClinica();
  // general is asked for first yet comes out last: the order of the output does not follow that of
  // the argument. Without the files module, "archivos_total" and "peso_mb" are absent.
  SalidaProceso s = alcance(kBase, {"-modulos", "general,caja"});
  ASSERT_EQ(s.codigo, 0) << s.error;
  EXPECT_EQ(s.salida, tabular("{\n  \"db\": \"prueba_alcance\",\n  \"alcance\": {\n    \"caja\": " +
                              kCaja + ",\n    \"general\": " + kGeneral + "\n  }\n}\n"));
  // "Caja" with a capital letter adds no block and is no error either: only agenda is printed and
  // the exit status stays 0. general is missing too, since it was not requested.
  SalidaProceso agenda = alcance(kBase, {"-modulos", "agenda,Caja"});
  ASSERT_EQ(agenda.codigo, 0) << agenda.error;
  EXPECT_EQ(agenda.salida, tabular("{\n  \"db\": \"prueba_alcance\",\n  \"alcance\": {\n    "
                                   "\"agenda\": " +
                                   kAgenda + "\n  }\n}\n"));
}

TEST_F(AlcanceDB, NombreDeBaseSoloComoBaseDeLaConexion) {
  // Mixes an accent, spaces, an apostrophe, a double quote and backquotes, so a name pasted
  // unquoted into SQL or unescaped into JSON would break.
  const std::string rara = "clínica o'b\"r `x` ñ";
  // Clears what an interrupted run may have left, which would make CREATE DATABASE fail.
  borrarBasePrueba(rara);
  {
    // Solo las tablas que cuenta "caja".
    ConexionDB db = conectarPrueba("");
    sqlPrueba(db, "CREATE DATABASE " + identificadorSQL(rara));
    sqlPrueba(db, "USE " + identificadorSQL(rara));
    for (const char* tabla : {"CARGOS", "ABONOSENC", "COTIZACIONES"}) {
      sqlPrueba(db, std::string("CREATE TABLE ") + tabla + " (ID INT PRIMARY KEY)");
    }
    // Two rows in this table alone, so the total of 2 sought at the end can be told apart from the
    // empty CARGOS and COTIZACIONES.
    sqlPrueba(db, "INSERT INTO ABONOSENC VALUES (1), (2)");
  }
  SalidaProceso s = alcance(rara, {"-modulos", "caja"});
  // Dropped before the assertions: a failed ASSERT_EQ leaves the test at once, and
  // TearDownTestSuite only drops kBase.
  borrarBasePrueba(rara);
  ASSERT_EQ(s.codigo, 0) << s.error;
  // rfind with position 0 works as a prefix test. In the JSON only the double quote of the name
  // gains a backslash; the apostrophe, backquotes and accented letters stay as they are.
  EXPECT_EQ(
      s.salida.rfind("{\n\t\"db\": \"clínica o'b\\\"r `x` ñ\",\n\t\"alcance\": {\n\t\t\"caja\"", 0),
      0u)
      << s.salida;
  EXPECT_NE(s.salida.find("\"nombre\": \"Abonos\",\n\t\t\t\t\"total\": 2"), std::string::npos)
      << s.salida;
}

TEST_F(AlcanceDB, FallasDeConexion) {
  // Each case swaps the configuration or the base: a wrong password, a base that does not exist,
  // and another host. For the last one only the host has to appear in the message, whatever the
  // reason for the failure.
  struct Caso {
    std::string config, base, fragmento;
  } casos[] = {
      {R"({"db":{"usuario":"exportador","password":"mala","host":"127.0.0.1"}})", kBase,
       "Access denied"},
      {configPrueba(), "base_que_no_existe", "Unknown database"},
      {R"({"db":{"usuario":"exportador","password":"x","host":"127.0.0.2"}})", kBase, "127.0.0.2"},
  };
  for (const auto& c : casos) {
    // Replaces the configuration from SetUp, so no case inherits the previous one.
    escribirArchivo(dir.en("config.json"), c.config);
    SalidaProceso s = alcance(c.base, {"-modulos", "expedientes"});
    EXPECT_EQ(s.codigo, 1);
    // Standard output must stay empty on failure, so its reader never gets half a document.
    EXPECT_EQ(s.salida, "");
    EXPECT_EQ(s.error.rfind("Error conectando a la base de datos: error conectando a MySQL: ", 0),
              0u)
        << s.error;
    EXPECT_NE(s.error.find(c.fragmento), std::string::npos) << s.error;
    sinEfectos();
  }
}

TEST_F(AlcanceDB, ConsultaDeAlcanceFallidaNoImprimeNada) {
  // Todas las tablas de agenda menos CITAS_CONTROL.
  const std::string rota = "prueba_alcance_rota";
  borrarBasePrueba(rota);
  {
    ConexionDB db = conectarPrueba("");
    sqlPrueba(db, "CREATE DATABASE " + rota);
    // One key column is enough here: the run has to fail because CITAS_CONTROL is absent, not
    // because of these two tables.
    sqlPrueba(db, "CREATE TABLE " + rota + ".D_AGENDA (N_CITA INT PRIMARY KEY)");
    sqlPrueba(db, "CREATE TABLE " + rota + ".A_MEDICOFECHANOLABORABLE (ID INT PRIMARY KEY)");
  }
  SalidaProceso s = alcance(rota, {"-modulos", "agenda"});
  borrarBasePrueba(rota);
  EXPECT_EQ(s.codigo, 1);
  // Even though two of the three agenda tables can be counted, no partial result may be printed.
  EXPECT_EQ(s.salida, "");
  // The error has to name the absent table, which shows that the run failed for the intended
  // reason.
  EXPECT_NE(s.error.find("CITAS_CONTROL"), std::string::npos) << s.error;
  sinEfectos();
}

/*
 * Runs SQL through the executor against a scratch database and checks what comes back: the text of
 * cells, column and row order, bound arguments, the statement cache, errors and log lines. The
 * suite creates the database once, and each fixture test opens its own connection to it. Tables
 * therefore outlive the test that made them, so tests must not reuse each other's table names.
 * Queries expected to succeed go through the fixture's helper, while expected failures call the
 * executor directly to inspect the error. The last test stays outside the fixture because the call
 * it checks ends the process.
 */
#include "db/ejecutor.h"

#include <gtest/gtest.h>
#include <mysql.h>

#include <sstream>

#include "ayuda/base_prueba.h"
#include "ayuda/proceso.h"
#include "run/bitacora.h"

using namespace std::string_literals;

namespace {

const char* const kBase = "prueba_ejecutor";
const std::string kF = "\xEF\xBF\xBD";  // U+FFFD

class Ejecutor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A database left by an interrupted run would make the CREATE DATABASE below fail, as it has
    // no IF NOT EXISTS.
    borrarBasePrueba(kBase);
    ConexionDB db = conectarPrueba("");
    sqlPrueba(db, "CREATE DATABASE "s + kBase + " CHARACTER SET utf8mb4");
  }
  static void TearDownTestSuite() { borrarBasePrueba(kBase); }
  // The new connection also brings an empty statement cache, which the tests that count cached
  // statements rely on.
  void SetUp() override { db = conectarPrueba(kBase); }

  // On failure it records the error and returns an empty result, since ASSERT cannot be used in a
  // function that returns a value. Callers must check the row count, or use at(0), before reading
  // a row.
  ResultadoConsulta consulta(const std::string& q, const std::vector<ArgumentoSQL>& args = {}) {
    auto r = ejecutarQueryResultado(db, q, args);
    EXPECT_TRUE(r) << q << ": " << r.mensaje();
    return r ? std::move(r).valor() : ResultadoConsulta{};
  }

  ConexionDB db;
};

}  // namespace

// The text depends on the column type: 1000000 reads "1e+06" from a DOUBLE but "1000000.00" from a
// DECIMAL(12,2). NULL and '' both give "", so the text alone cannot tell them apart. Bytes that
// are not valid UTF-8 and four-byte characters become U+FFFD, while NUL bytes are kept.
TEST_F(Ejecutor, TextoDeCeldaSegunTipoDeColumna) {
  struct Caso {
    const char* tipo;
    std::string valor;  // literal SQL insertado
    std::string esperado;
  } casos[] = {
      {"INT", "-42", "-42"},
      {"INT", "NULL", ""},
      {"TINYINT UNSIGNED", "255", "255"},
      {"SMALLINT", "-32768", "-32768"},
      {"BIGINT", "-9223372036854775808", "-9223372036854775808"},
      {"BIGINT UNSIGNED", "18446744073709551615", "18446744073709551615"},
      {"YEAR", "2024", "2024"},
      {"DOUBLE", "1000000", "1e+06"},
      {"DOUBLE", "123456.5", "123456.5"},
      {"DOUBLE", "0.00001", "1e-05"},
      {"DOUBLE", "-0.1", "-0.1"},
      {"FLOAT", "0.1", "0.1"},
      {"FLOAT", "1000000", "1e+06"},
      {"DECIMAL(12,2)", "1000000.00", "1000000.00"},
      {"DECIMAL(12,2)", "-0.50", "-0.50"},
      {"DATETIME", "'2024-03-05 14:07:09'", "2024-03-05 14:07:09"},
      {"DATETIME(3)", "'2024-03-05 14:07:09.120'", "2024-03-05 14:07:09.120"},
      {"DATE", "'2024-03-05'", "2024-03-05"},
      {"TIME", "'08:05:00'", "08:05:00"},
      {"TIME", "'-838:59:59'", "-838:59:59"},
      {"VARCHAR(20)", "''", ""},
      {"VARCHAR(20)", "'Ñandú °C'", "Ñandú °C"},
      {"VARCHAR(20)", "'a😀b'", "a" + kF + "b"},
      {"VARBINARY(20)", "X'FF'", kF},
      {"VARBINARY(20)", "X'61006200'", "a\0b\0"s},
      {"BLOB", "X'41C3'", "A" + kF},
  };
  // Numbers the tables (celda0, celda1...), because each case needs its own column type and the
  // earlier tables still exist.
  int n = 0;
  for (const auto& c : casos) {
    std::string tabla = "celda" + std::to_string(n++);
    sqlPrueba(db, "CREATE TABLE " + tabla + " (v " + c.tipo + ")");
    sqlPrueba(db, "INSERT INTO " + tabla + " VALUES (" + c.valor + ")");
    ResultadoConsulta r = consulta("SELECT v FROM " + tabla);
    ASSERT_EQ(r.rows.size(), 1u) << c.tipo;
    EXPECT_EQ(r.rows[0].at("v"), c.esperado) << c.tipo << " " << c.valor;
  }
}

TEST_F(Ejecutor, TextosLargosYExpresionesPortables) {
  sqlPrueba(db, "CREATE TABLE largos (id INT PRIMARY KEY, t LONGTEXT, d DECIMAL(8,2))");
  // The long value comes between no others but before a short one and a medium one, so leftover
  // bytes or a stale length would show in rows 2 and 3.
  sqlPrueba(db,
            "INSERT INTO largos VALUES (1, REPEAT('ñ', 600000), 2.50), (2, 'corto', NULL),"
            " (3, REPEAT('x', 300), 0)");
  // Adding 0E0 turns the DECIMAL into a DOUBLE, so 2.50 loses its scale and reads "2.5"; NULL
  // stays NULL. The window count covers the whole result, so even the last row says 3.
  ResultadoConsulta r =
      consulta("SELECT t, d + 0E0 AS doble, COUNT(*) OVER () AS n FROM largos ORDER BY id");
  ASSERT_EQ(r.rows.size(), 3u);
  std::string ene;
  // Built in a loop because "ñ" takes two bytes in UTF-8 and the fill constructor repeats a single
  // char.
  for (int i = 0; i < 600000; i++) ene += "ñ";
  EXPECT_EQ(r.rows[0].at("t"), ene);  // 1.2 MB, más que el búfer inicial
  EXPECT_EQ(r.rows[0].at("doble"), "2.5");
  EXPECT_EQ(r.rows[1].at("t"), "corto");  // el búfer vuelve a servir tras un texto largo
  EXPECT_EQ(r.rows[1].at("doble"), "");
  EXPECT_EQ(r.rows[2].at("t"), std::string(300, 'x'));
  EXPECT_EQ(r.rows[2].at("n"), "3");
}

TEST_F(Ejecutor, ColumnasYFilasEnOrden) {
  ResultadoConsulta dup = consulta("SELECT 1 AS a, 'x' AS `_oculta`, 2 AS a");
  EXPECT_EQ(dup.cols, (std::vector<std::string>{"a", "_oculta", "a"}));
  ASSERT_EQ(dup.rows.size(), 1u);
  // The column list keeps both "a" entries, but a row holds one cell per label and the last value
  // wins: 2, not 1.
  EXPECT_EQ(dup.rows[0], (Fila{{"a", "2"}, {"_oculta", "x"}}));

  sqlPrueba(db, "CREATE TABLE orden (k INT, `Médico` VARCHAR(10))");
  sqlPrueba(db, "INSERT INTO orden VALUES (1,'a'),(3,'c'),(2,'b')");
  // No row has k > 9, yet the column names must still arrive, aliases and accents included.
  ResultadoConsulta vacio = consulta("SELECT k AS `Núm`, `Médico` FROM orden WHERE k > 9");
  EXPECT_EQ(vacio.cols, (std::vector<std::string>{"Núm", "Médico"}));
  EXPECT_TRUE(vacio.rows.empty());

  ResultadoConsulta r = consulta("SELECT `Médico` FROM orden ORDER BY k DESC");
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].at("Médico") + r.rows[1].at("Médico") + r.rows[2].at("Médico"), "cba");

  // Las filas comparten etiquetas: una celda agregada a una fila no aparece en las otras.
  r.rows[1]["Nota"] = "agregada";
  r.rows[1]["Médico"] = "B";
  EXPECT_EQ(r.rows[1], (Fila{{"Médico", "B"}, {"Nota", "agregada"}}));
  EXPECT_EQ(r.rows[0], (Fila{{"Médico", "c"}}));
  // Looking up a missing label gives a null pointer and does not add the cell, as the size below
  // confirms.
  EXPECT_EQ(r.rows[2].buscar("Nota"), nullptr);
  EXPECT_EQ(r.rows[2].size(), 1u);
}

TEST_F(Ejecutor, ParametrosLigadosNuncaPegados) {
  sqlPrueba(db, "CREATE TABLE pac (CODIGOPACIENTE INT PRIMARY KEY, NOMBRE VARCHAR(40))");
  sqlPrueba(db, "INSERT INTO pac VALUES (7, 'Ana'), (8, 'Luis')");
  const std::string malicioso = "7' OR '1'='1";
  // Bound, the whole text is one value and can match at most one key. Pasted between quotes, it
  // would make the condition true for both patients.
  EXPECT_TRUE(
      consulta("SELECT NOMBRE FROM pac WHERE CODIGOPACIENTE = ?", {malicioso}).rows.size() <= 1);
  ResultadoConsulta eco =
      consulta("SELECT ? AS t, ? + 1 AS n", {"O'Brien \"; -- \\x"s, std::int64_t{41}});
  EXPECT_EQ(eco.rows.at(0).at("t"), "O'Brien \"; -- \\x");
  EXPECT_EQ(eco.rows.at(0).at("n"), "42");
  // A code bound as text still finds its INT key.
  ResultadoConsulta porCodigo = consulta("SELECT NOMBRE FROM pac WHERE CODIGOPACIENTE = ?", {"8"s});
  ASSERT_EQ(porCodigo.rows.size(), 1u);
  EXPECT_EQ(porCodigo.rows[0].at("NOMBRE"), "Luis");

  auto pocos = ejecutarQueryResultado(db, "SELECT ? AS a, ? AS b", {"uno"s});
  ASSERT_FALSE(pocos);
  EXPECT_EQ(pocos.mensaje(), "se esperaban 2 argumentos y se dieron 1");
}

TEST_F(Ejecutor, CacheDeSentenciasPorTexto) {
  const std::string q = "SELECT ? + 0 AS v";
  for (std::int64_t i = 0; i < 3; i++)
    EXPECT_EQ(consulta(q, {i}).rows.at(0).at("v"), std::to_string(i));
  EXPECT_EQ(db.sentencias.size(), 1u);
  // The cache owns this handle; the raw pointer is kept only to compare identity after another
  // statement has run.
  MYSQL_STMT* primera = db.sentencias.at(q).sentencia.get();
  (void)consulta("SELECT 1 AS v");
  EXPECT_EQ(db.sentencias.size(), 2u);
  (void)consulta(q, {std::int64_t{9}});
  EXPECT_EQ(db.sentencias.at(q).sentencia.get(), primera);
  EXPECT_FALSE(ejecutarQueryResultado(db, "SELECT * FROM noExiste"));
  // A statement that failed to prepare must not stay in the cache.
  EXPECT_EQ(db.sentencias.count("SELECT * FROM noExiste"), 0u);
}

TEST_F(Ejecutor, ErroresDelServidorYConexionUtilDespues) {
  sqlPrueba(db, "CREATE TABLE t (id INT PRIMARY KEY, k INT)");
  sqlPrueba(db, "CREATE TABLE d (k INT, v INT)");
  sqlPrueba(db, "INSERT INTO t VALUES (1,1),(2,2),(3,3)");
  sqlPrueba(db, "INSERT INTO d VALUES (1,10),(2,20),(3,30),(3,31)");
  struct Caso {
    std::string query, fragmento;
  } casos[] = {
      {"SELEC 1", "SQL syntax"},
      {"SELECT * FROM noExiste", "noExiste"},
      {"SELECT columnaQueNoEsta FROM t", "columnaQueNoEsta"},
      {"", "empty"},
      // Falla a mitad del resultado: la subconsulta da dos filas para k = 3.
      {"SELECT id, (SELECT v FROM d WHERE d.k = t.k) AS v FROM t ORDER BY id", "more than 1 row"},
  };
  for (const auto& c : casos) {
    auto r = ejecutarQueryResultado(db, c.query);
    ASSERT_FALSE(r) << c.query;
    EXPECT_NE(r.mensaje().find(c.fragmento), std::string::npos) << c.query << ": " << r.mensaje();
    // Runs on the same connection after each failure. A result left half read, as in the last case
    // where ids 1 and 2 succeed before 3 fails, would block this query.
    EXPECT_EQ(consulta("SELECT COUNT(*) AS n FROM t").rows.at(0).at("n"), "3") << c.query;
  }
}

TEST_F(Ejecutor, RegistraLaSentenciaAntesDeEnviarla) {
  CarpetaTemporal dir;
  iniciarLog(dir.en("exportacion.log"));
  auto r = ejecutarQueryResultado(db, "SELECT *\n  FROM noExiste WHERE a = ? AND b = ?",
                                  {"x y"s, std::int64_t{-3}});
  cerrarLog();
  EXPECT_FALSE(r);
  std::string log = leerArchivo(dir.en("exportacion.log"));
  // The table does not exist, so the line is there even though the statement failed. The line
  // break and indentation collapse to one space, and the values follow the text instead of
  // replacing the markers.
  EXPECT_NE(log.find("SELECT * FROM noExiste WHERE a = ? AND b = ? -- args: [x y -3]"),
            std::string::npos)
      << log;
}

// La línea de una sentencia del caché es la misma que la de su primera vez, con los argumentos de
// cada vez; una que falló sale del caché y vuelve a registrarse igual.
TEST_F(Ejecutor, SentenciaRepetidaSeRegistraIgualCadaVez) {
  CarpetaTemporal dir;
  iniciarLog(dir.en("exportacion.log"));
  const std::string q = "SELECT ?\n\t  + 0 AS v,\r\n  ? AS w  ";
  (void)consulta(q, {std::int64_t{1}, "a b"s});
  (void)consulta(q, {std::int64_t{2}, "c"s});
  const std::string falla = "SELECT *\n FROM noExiste";
  EXPECT_FALSE(ejecutarQueryResultado(db, falla));
  EXPECT_FALSE(ejecutarQueryResultado(db, falla));
  (void)consulta(q, {std::int64_t{3}, ""s});
  cerrarLog();
  EXPECT_EQ(db.sentencias.count(falla), 0u);

  std::vector<std::string> sql;
  std::istringstream log(leerArchivo(dir.en("exportacion.log")));
  // Keeps what follows the eight-character mark "] SQL   " and ignores other log lines.
  for (std::string l; std::getline(log, l);)
    if (auto p = l.find("] SQL   "); p != std::string::npos) sql.push_back(l.substr(p + 8));
  // The empty string in the last run still takes its place after the separator, hence "[3 ]".
  const std::vector<std::string> esperado = {"SELECT ? + 0 AS v, ? AS w -- args: [1 a b]",
                                             "SELECT ? + 0 AS v, ? AS w -- args: [2 c]",
                                             "SELECT * FROM noExiste", "SELECT * FROM noExiste",
                                             "SELECT ? + 0 AS v, ? AS w -- args: [3 ]"};
  EXPECT_EQ(sql, esperado);
}

TEST(EjecutarQuery, ErrorTerminaElProcesoConEstado1) {
  // This style runs the child as a fresh execution of the test binary instead of continuing from a
  // fork, and the connection is opened inside the block so that it belongs to the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ConexionDB db = conectarPrueba(kClinicaPrueba);
        (void)ejecutarQuery(db, "SELECT * FROM TablaQueNoExiste");
      },
      ::testing::ExitedWithCode(1), "");
}

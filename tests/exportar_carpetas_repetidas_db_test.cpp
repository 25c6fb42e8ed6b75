// Pacientes cuyos códigos solo difieren en "/" y "-" (y con el mismo nombre) darían la misma
// carpeta: cada uno conserva sus documentos en una carpeta propia, con sufijo " (k)" y una línea
// en la bitácora, en el árbol exportado y en el archivo cifrado.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/pdf_herramientas.h"
#include "db/ejecutor.h"

namespace {

const char* const kBase = "carpetas_repetidas";
const char* const kCentral = "carpetas_repetidas_central";

struct Paciente {
  std::string codigo, nombre, paterno, materno;
  std::string completo() const { return nombre + " " + paterno + " " + materno; }
};

// Diez pacientes y solo cuatro nombres de carpeta sin sufijo.
const std::vector<Paciente> kPacientes = {
    {"X/1", "Ana", "Paz", "Gil"},    {"X-1", "Ana", "Paz", "Gil"},
    {"X/2", "Luis", "Sol", "Mar"},   {"X-2", "Luis", "Sol", "Mar"},
    {"Y/3", "Eva", "Río", "Luz"},    {"Y-3", "Eva", "Río", "Luz"},
    {"Z/1/1", "Iván", "Luz", "Paz"}, {"Z-1/1", "Iván", "Luz", "Paz"},
    {"Z/1-1", "Iván", "Luz", "Paz"}, {"Z-1-1", "Iván", "Luz", "Paz"},
};

// Segunda línea del texto del PDF: el subtítulo "<código> - <nombre>" del encabezado.
std::string subtitulo(const std::string& ruta) {
  std::string t = textoPDF(ruta);
  std::size_t a = t.find('\n');
  std::size_t b = t.find('\n', a + 1);
  return a == std::string::npos || b == std::string::npos ? "" : t.substr(a + 1, b - a - 1);
}

class CarpetasRepetidasDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentral, {});
    crearClinicaPrueba(kBase);
    ConexionDB db = conectarPrueba(kBase);
    // Códigos de texto, como en las clínicas cuyo CODIGOPACIENTE admite "/".
    auto tablas = ejecutarQueryResultado(
        db,
        "SELECT TABLE_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
        "COLUMN_NAME = 'CODIGOPACIENTE'");
    ASSERT_TRUE(tablas) << tablas.mensaje();
    for (const Fila& f : tablas.valor().rows) {
      sqlPrueba(db, "ALTER TABLE " + identificadorSQL(celdaDe(f, "TABLE_NAME")) +
                        " MODIFY CODIGOPACIENTE VARCHAR(20) NOT NULL");
    }
    for (const Paciente& p : kPacientes) {
      sqlPrueba(db,
                "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, "
                "APELLIDO_MATERNO) VALUES ('" +
                    p.codigo + "', '" + p.nombre + "', '" + p.paterno + "', '" + p.materno + "')");
    }
  }
  static void TearDownTestSuite() {
    for (const char* b : {kBase, kCentral}) borrarBasePrueba(b);
  }
};

}  // namespace

TEST_F(CarpetasRepetidasDB, DiezPacientesDiezExpedientesYDiezCajas) {
  CarpetaTemporal dir;
  prepararCarpetaExportar(dir, std::string(",\"central\":\"") + kCentral + "\"");
  SalidaProceso s = correrExportar(dir, kBase, "expedientes,caja", "clave");
  ASSERT_EQ(s.codigo, 0) << s.error;
  EXPECT_EQ(estatusJson(dir)["pacientes_total"], 10);

  const std::string base = dir.en(std::string("exportaciones/") + kBase);
  const std::vector<std::string> archivos = archivosBajo(base);
  // Cada carpeta: la de su nombre o la misma con " (k)"; dentro, los dos documentos de un código.
  const std::set<std::string> carpetasEsperadas = {
      "X-1 - Ana Paz Gil",       "X-1 - Ana Paz Gil (2)",    "X-2 - Luis Sol Mar",
      "X-2 - Luis Sol Mar (2)",  "Y-3 - Eva Río Luz",        "Y-3 - Eva Río Luz (2)",
      "Z-1-1 - Iván Luz Paz",    "Z-1-1 - Iván Luz Paz (2)", "Z-1-1 - Iván Luz Paz (3)",
      "Z-1-1 - Iván Luz Paz (4)"};
  std::set<std::string> carpetas;
  std::map<std::string, std::string> expedientePorCodigo, cajaPorCodigo;
  for (const std::string& a : archivos) {
    std::string carpeta = a.substr(0, a.find('/'));
    carpetas.insert(carpeta);
    std::string codigoEnRuta = carpeta.substr(0, carpeta.find(' '));
    std::string doc = a.substr(carpeta.size() + 1);
    ASSERT_TRUE(doc == codigoEnRuta + " - Expediente.pdf" || doc == codigoEnRuta + " - Caja.pdf")
        << a;
    // El subtítulo dice de qué paciente es: ningún documento pisó al de otro.
    std::string sub = subtitulo(base + "/" + a);
    std::string codigo = sub.substr(0, sub.find(' '));
    auto& porCodigo =
        doc.find("Expediente") != std::string::npos ? expedientePorCodigo : cajaPorCodigo;
    EXPECT_TRUE(porCodigo.emplace(codigo, carpeta).second) << "dos documentos de " << codigo;
  }
  EXPECT_EQ(archivos.size(), 20u);
  EXPECT_EQ(carpetas, carpetasEsperadas);
  std::set<std::string> codigos;
  for (const Paciente& p : kPacientes) codigos.insert(p.codigo);
  for (const auto* porCodigo : {&expedientePorCodigo, &cajaPorCodigo}) {
    std::set<std::string> vistos;
    for (const auto& [codigo, carpeta] : *porCodigo) vistos.insert(codigo);
    EXPECT_EQ(vistos, codigos);
  }
  // Expediente y caja de un paciente comparten carpeta.
  EXPECT_EQ(expedientePorCodigo, cajaPorCodigo);

  // El archivo cifrado trae los mismos veinte documentos y su lista.
  std::vector<std::string> entradas = entradasZip(base + ".zip", "clave");
  std::vector<std::string> esperadas;
  for (const std::string& a : archivos) esperadas.push_back(std::string(kBase) + "_Registros/" + a);
  esperadas.push_back("SHA256SUMS.txt");  // la lista de SHA-256, al final
  std::sort(esperadas.begin(), esperadas.end());
  std::sort(entradas.begin(), entradas.end());
  EXPECT_EQ(entradas, esperadas);

  // En el orden de la lista, el primero de cada nombre se lo queda y los siguientes llevan
  // " (2)", " (3)"...; una línea "INFO " por cada carpeta que cambió de nombre.
  std::map<std::string, int> veces;
  std::map<std::string, std::string> carpetaEsperada;
  std::vector<std::string> cambiosEsperados, cambios;
  for (const std::string& l : lineasBitacora(dir)) {
    if (l.find("ya usada; el paciente") != std::string::npos) cambios.push_back(l);
    if (l.rfind("INFO  [", 0) != 0) continue;
    std::size_t ini = l.find("] ") + 2, fin = l.find(" - ", ini);
    std::string codigo = l.substr(ini, fin - ini);
    std::string propia = codigo;
    std::replace(propia.begin(), propia.end(), '/', '-');
    propia += l.substr(fin);
    int k = ++veces[propia];
    carpetaEsperada[codigo] = k == 1 ? propia : propia + " (" + std::to_string(k) + ")";
    if (k > 1) {
      cambiosEsperados.push_back("INFO  Carpeta \"" + propia + "\" ya usada; el paciente " +
                                 codigo + " va en \"" + carpetaEsperada[codigo] + "\"");
    }
  }
  EXPECT_EQ(carpetaEsperada.size(), 10u);
  EXPECT_EQ(expedientePorCodigo, carpetaEsperada);
  EXPECT_EQ(cambios, cambiosEsperados);
  EXPECT_EQ(cambios.size(), 6u);
}

// Lo que un lector ve no depende del tamaño del lote: la misma clínica exportada con lotes de un
// paciente, de tres y del tamaño por omisión da los mismos PDF (texto y páginas), con empates,
// pacientes sin filas, uno con muchas notas, códigos iguales según la colación y el filtro de
// médicos.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "ayuda/base_prueba.h"
#include "ayuda/carpeta_trabajo.h"
#include "ayuda/codigos_texto.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/pdf_herramientas.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "db/modulos.h"
#include "exportacion/pacientes.h"
#include "run/archivos_propios.h"
#include "run/bitacora.h"
#include "run/estatus.h"

namespace fs = std::filesystem;

namespace {

const char* const kBase = "exportar_lotes";
const char* const kCentral = "exportar_lotes_central";
const int kNotas = 300;

struct Exportacion {
  std::map<std::string, std::string> textos;  // PDF → su texto
  std::map<std::string, int> paginas;         // PDF → sus páginas
};

class ExportarLotesDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearCentralPrueba(kCentral);
    ConexionDB central = conectarPrueba(kCentral);
    cargarArchivoSQL(central, dirFuente() + "/tests/db/fixtures_empates_central.sql");
    crearClinicaPrueba(kBase);
    ConexionDB db = conectarPrueba(kBase);
    cargarArchivoSQL(db, dirFuente() + "/tests/db/fixtures_empates.sql");
    // La paciente 1 pasa a "a1", con una fila de cada tabla como "A1", y hay otra paciente "A1";
    // "v9" no tiene filas y "m5" tiene muchas notas de la médica 1.
    codigosComoTexto(db, kBase);
    cambiarCodigo(db, kBase, "1", "a1");
    cambiarCodigo(db, kBase, "a1", "A1", true);
    sqlPrueba(db,
              "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, ACTIVO) VALUES "
              "('a1', 'Eva', 'Bis', 1), ('v9', 'Vera', 'Vacía', 1), ('m5', 'Marta', 'Muchas', 1)");
    std::string notas =
        "INSERT INTO NOTAS_EVOLUCION (CODIGOPACIENTE, CODIGOMEDICO, FECHA, CERRADA, NOTA) VALUES ";
    for (int i = 0; i < kNotas; ++i) {
      notas += (i ? ", " : "") + std::string("('m5', 1, '2024-01-01 08:00:00' + INTERVAL ") +
               std::to_string(i / 3) + " DAY, " + std::to_string(i % 2) + ", 'Nota " +
               std::to_string(i) + " con un texto que ocupa más de una línea del documento, " +
               "repetido para que cada nota pese: texto texto texto texto texto texto texto')";
    }
    sqlPrueba(db, notas);
  }
  static void TearDownTestSuite() {
    borrarBasePrueba(kBase);
    borrarBasePrueba(kCentral);
  }

  // Exporta con lotes de porLote pacientes (0: el tamaño por omisión) y los argumentos extra.
  static Exportacion exportar(int porLote, const std::vector<std::string>& extra) {
    CarpetaTemporal dir;
    prepararCarpetaExportar(dir, std::string(",\"central\":\"") + kCentral +
                                     "\",\"pacientes_por_lote\":" + std::to_string(porLote));
    SalidaProceso s = correrExportar(dir, kBase, "general,expedientes,caja", "clave", extra);
    EXPECT_EQ(s.codigo, 0) << s.error;
    Exportacion e;
    e.textos = textosExportacion(dir, kBase);
    const std::string raiz = dir.en(std::string("exportaciones/") + kBase);
    for (const auto& [ruta, texto] : e.textos) e.paginas[ruta] = paginasPDF(raiz + "/" + ruta);
    return e;
  }
};

}  // namespace

TEST_F(ExportarLotesDB, ElTamanoDelLoteNoCambiaNingunPDF) {
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"-medic", "1"}}) {
    SCOPED_TRACE(extra.empty() ? "sin filtro" : "con filtro de médicos");
    const Exportacion uno = exportar(1, extra);
    // Sin filtro: los cuatro pacientes y los tres de las fixtures con su expediente y su caja.
    EXPECT_GE(uno.textos.size(), extra.empty() ? 11u : 3u);
    for (int porLote : {3, 0}) {
      SCOPED_TRACE("lotes de " + std::to_string(porLote));
      const Exportacion otra = exportar(porLote, extra);
      EXPECT_EQ(otra.paginas, uno.paginas);
      ASSERT_EQ(otra.textos.size(), uno.textos.size());
      for (const auto& [ruta, texto] : uno.textos) {
        auto it = otra.textos.find(ruta);
        ASSERT_NE(it, otra.textos.end()) << ruta;
        EXPECT_TRUE(it->second == texto) << ruta;
      }
    }
  }
}

TEST_F(ExportarLotesDB, LaClinicaTieneCadaCasoQueLaPruebaCompara) {
  const Exportacion e = exportar(0, {});
  auto texto = [&](const std::string& ruta) {
    auto it = e.textos.find(ruta);
    return it == e.textos.end() ? std::string() : it->second;
  };
  // Las dos pacientes iguales según la colación ven las mismas notas; la de muchas notas cruza
  // muchas páginas.
  const std::string a = texto("a1 - Eva Bis/a1 - Expediente.pdf");
  const std::string b = texto("A1 - Eva Ruiz Paz/A1 - Expediente.pdf");
  EXPECT_NE(a.find("Nota de evolución #"), std::string::npos) << a;
  EXPECT_NE(b.find("Nota de evolución #"), std::string::npos) << b;
  EXPECT_GT(e.paginas.at("m5 - Marta Muchas/m5 - Expediente.pdf"), 20);
  EXPECT_EQ(texto("v9 - Vera Vacía/v9 - Expediente.pdf").find("Nota de evolución"),
            std::string::npos);
}

namespace {

// Los pacientes de kBase exportados en este proceso con lotes de hasta ocho y el tope de bytes
// dado, en una carpeta de trabajo propia; devuelve cada PDF con su texto y la bitácora.
std::pair<std::map<std::string, std::string>, std::vector<std::string>> exportarConTope(
    std::size_t tope) {
  CarpetaDeTrabajo trabajo;
  const std::string carpeta = std::string("exportaciones/") + kBase;
  fs::create_directories(carpeta);
  initQueries();
  aplicarCentral(kCentral);
  ConexionDB db = conectarPrueba(kBase);
  ResultadoConsulta pacientes = ejecutarQuery(db, textoQuery("obtenerListaPacientes"));
  iniciarLog(kRutaBitacora);
  Estatus primero;
  primero.DB = kBase;
  primero.Estatus = EstadoExportacion::EnProceso;
  guardarEstatus(primero);
  ConfigPDF cfg;
  cfg.FontDir = dirFuente();
  ContextoExportacion ctx{db,
                          carpeta,
                          cfg,
                          Empresa{"Tembrel - demo", "", ""},
                          validarModulos({"expedientes", "caja"}).valor(),
                          {}};
  ctx.pacientesPorLote = 8;
  ctx.bytesPorLote = tope;
  exportarPacientes(ctx, pacientes);
  cerrarLog();
  std::map<std::string, std::string> textos;
  for (const std::string& a : archivosBajo(carpeta)) textos[a] = textoPDF(carpeta + "/" + a);
  std::vector<std::string> lineas;
  std::stringstream ss(leerArchivo(kRutaBitacora));
  for (std::string l; std::getline(ss, l);) lineas.push_back(l.substr(l.find("] ") + 2));
  return {textos, lineas};
}

std::size_t contar(const std::vector<std::string>& lineas, const std::string& prefijo,
                   const std::string& parte) {
  return static_cast<std::size_t>(std::count_if(lineas.begin(), lineas.end(), [&](const auto& l) {
    return l.rfind(prefijo, 0) == 0 && l.find(parte) != std::string::npos;
  }));
}

}  // namespace

TEST_F(ExportarLotesDB, UnLoteQuePasaElTopeSeLeeEnMitadesHastaUnPaciente) {
  const auto [holgados, lineasHolgadas] = exportarConTope(kBytesPorLote);
  const auto [justos, lineasJustas] = exportarConTope(1);
  ASSERT_FALSE(holgados.empty());
  EXPECT_EQ(justos, holgados);
  // Con el tope holgado todos van en un lote; con uno de un byte cada lote se parte a la mitad
  // hasta un paciente (de cinco: 5, 3, 2 y 1, luego 4, 2 y 1...), y cada intento vuelve a mandar
  // sus sentencias.
  std::size_t total = 0;
  for (const std::string& l : lineasJustas)
    if (l.rfind("INFO  Iniciando exportación de ", 0) == 0) total = std::stoul(l.substr(31));
  ASSERT_GE(total, 5u);
  std::size_t intentos = 0;
  for (std::size_t resto = total; resto > 0; --resto)
    for (std::size_t n = std::min<std::size_t>(8, resto);; n = (n + 1) / 2) {
      ++intentos;
      if (n == 1) break;
    }
  const std::string generales = "SQL   SELECT P.NOMBRE AS `Nombre`";
  // Cada intento manda al menos una sentencia de datos generales (más las de los pacientes que
  // van solos: "a1" y "A1" son iguales según la colación).
  const std::size_t holgadas = contar(lineasHolgadas, generales, "");
  EXPECT_GE(contar(lineasJustas, generales, ""), intentos);
  EXPECT_GT(contar(lineasJustas, generales, ""), holgadas);
  for (std::size_t i = 1; i <= total; ++i)
    EXPECT_EQ(contar(lineasJustas,
                     "INFO  [" + std::to_string(i) + "/" + std::to_string(total) + "] ", ""),
              1u);
}

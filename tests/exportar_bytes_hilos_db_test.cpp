// Los documentos de los pacientes salen con los mismos bytes con uno o varios hilos de dibujo y
// de una corrida a otra: la copia de la clínica no depende de qué hilo dibujó qué.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"

namespace {

const char* const kBase = "exportar_bytes_hilos";
const char* const kCentral = "exportar_bytes_hilos_central";

// Cada paciente trae en el nombre letras que los otros no: unas del latín básico y otras de
// fuera (Ł, Ő, Š...), para que los documentos pidan glifos distintos.
const char* const kLetras[] = {"Ñ", "Ç", "Ø", "Å", "Ł", "Ő", "Š", "Ž", "Ğ", "ı", "Ā", "Ē", "Ī", "Ū",
                               "Ď", "Ť", "Ř", "Ą", "Ę", "Ș", "Æ", "Þ", "ß", "Ÿ", "Œ", "Ć", "Ń", "Ś",
                               "Ź", "Ż", "Ĳ", "Ŀ", "Ħ", "Ŧ", "Ŋ", "Đ", "Ĝ", "Ĥ", "Ĵ", "Ŝ"};

class ExportarBytesHilosDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentral, {kBase});
    ConexionDB db = conectarPrueba(kBase);
    std::string valores;
    int codigo = 100;
    for (const char* l : kLetras) {
      if (!valores.empty()) valores += ", ";
      valores += "(" + std::to_string(codigo) + ", 'Ana" + l + "', 'Paz" + l + "', 'Gil')";
      ++codigo;
    }
    sqlPrueba(db,
              "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, "
              "APELLIDO_MATERNO) VALUES " +
                  valores);
  }
  static void TearDownTestSuite() {
    for (const char* b : {kBase, kCentral}) borrarBasePrueba(b);
  }

  // Exporta expedientes y caja con tantos hilos de dibujo y devuelve cada PDF con sus bytes.
  std::map<std::string, std::string> exportar(int hilos) {
    CarpetaTemporal dir;
    prepararCarpetaExportar(dir, std::string(",\"central\":\"") + kCentral +
                                     "\",\"hilos_dibujo\":" + std::to_string(hilos));
    SalidaProceso s = correrExportar(dir, kBase, "expedientes,caja", "clave");
    EXPECT_EQ(s.codigo, 0) << s.error;
    const std::string raiz = dir.en(std::string("exportaciones/") + kBase);
    std::map<std::string, std::string> pdfs;
    for (const std::string& a : archivosBajo(raiz))
      if (a.size() > 4 && a.compare(a.size() - 4, 4, ".pdf") == 0) {
        pdfs[a] = leerArchivo(raiz + "/" + a);
        if (hilos > 1) revisarConQpdf(raiz + "/" + a);
      }
    return pdfs;
  }
};

// Rutas de los documentos que difieren entre dos corridas (o que solo están en una).
std::vector<std::string> distintos(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> r;
  for (const auto& [ruta, bytes] : a) {
    auto otro = b.find(ruta);
    if (otro == b.end() || otro->second != bytes) r.push_back(ruta);
  }
  for (const auto& [ruta, bytes] : b)
    if (a.find(ruta) == a.end()) r.push_back(ruta);
  return r;
}

}  // namespace

TEST_F(ExportarBytesHilosDB, MismosBytesConUnoYCuatroHilosYEntreCorridas) {
  std::map<std::string, std::string> uno = exportar(1);
  // Los 40 pacientes del nombre raro y los de las fixtures, con expediente y caja cada uno.
  ASSERT_GE(uno.size(), 2 * std::size(kLetras));
  std::map<std::string, std::string> cuatro = exportar(4);
  std::map<std::string, std::string> otraVez = exportar(4);
  EXPECT_EQ(distintos(uno, cuatro), std::vector<std::string>{});
  EXPECT_EQ(distintos(cuatro, otraVez), std::vector<std::string>{});
}

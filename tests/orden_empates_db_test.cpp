// Dos exportaciones de los mismos datos dan el mismo texto aunque las filas empaten en fecha y el
// servidor las guarde en otro orden: entre clases manda el orden de armado, dentro de una clase el
// texto impreso de las filas (byte a byte) y, a igual texto, el número del registro. Con el
// esquema de hoy y con el mínimo (sin claves: las filas quedan en el orden en que llegaron).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"

namespace {

const char* const kCentral = "orden_empates_central";
const char* const kEnOrden = "orden_empates_a";
const char* const kAlReves = "orden_empates_b";

// Filas del paciente 70, todas del 1 de junio de 2024 a las 00:00: empatan entre clases y dentro
// de cada una.
const std::vector<std::string> kFilas = {
    "INSERT INTO RECETAS VALUES (201, 70, '2024-06-01 00:00:00', 'Amoxicilina', NULL, 'Receta A')",
    "INSERT INTO RECETAS VALUES (202, 70, '2024-06-01 00:00:00', 'Omeprazol', NULL, 'Receta B')",
    "INSERT INTO REGISTROS_VACUNAS VALUES (101, 70, 1, '2024-06-01 00:00:00', 'LOTE-A', 1, 1)",
    "INSERT INTO REGISTROS_VACUNAS VALUES (102, 70, 2, '2024-06-01 00:00:00', 'LOTE-B', 1, 1)",
    "INSERT INTO REGISTROS_VACUNAS VALUES (103, 70, 1, '2024-06-01 00:00:00', 'LOTE-C', 1, 1)",
    "INSERT INTO OTRAS_VACUNAS VALUES (104, 70, 'Hepatitis', 'Hepatitis B', 'Primera', "
    "'2024-06-01', 'LOTE-D', 1, 1)",
    "INSERT INTO ENLACES_EXTERNOS VALUES (301, 70, 1, 1, '2024-06-01 00:00:00', 'Enlace uno', "
    "'https://x.mx/1')",
    "INSERT INTO ENLACES_EXTERNOS VALUES (302, 70, 1, 1, '2024-06-01 00:00:00', 'Enlace dos', "
    "'https://x.mx/2')",
};

// Las tablas de las filas en MyISAM, que guarda las filas en el orden en que llegan (InnoDB las
// guarda por clave primaria): así cada base entrega los empates en otro orden.
void cargarPaciente(const char* base, bool alReves) {
  ConexionDB db = conectarPrueba(base);
  for (const char* t : {"RECETAS", "REGISTROS_VACUNAS", "OTRAS_VACUNAS", "ENLACES_EXTERNOS"})
    sqlPrueba(db, std::string("ALTER TABLE ") + t + " ENGINE=MyISAM");
  sqlPrueba(db,
            "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, APELLIDO_MATERNO) "
            "VALUES (70, 'Eva', 'Ruiz', 'Paz')");
  if (alReves) {
    for (auto it = kFilas.rbegin(); it != kFilas.rend(); ++it) sqlPrueba(db, *it);
  } else {
    for (const std::string& f : kFilas) sqlPrueba(db, f);
  }
}

// Exporta base con los módulos dados y devuelve el texto de cada PDF.
std::map<std::string, std::string> exportarTextos(const char* base, const char* central,
                                                  const char* modulos) {
  CarpetaTemporal dir;
  prepararCarpetaExportar(dir, std::string(",\"central\":\"") + central + "\"");
  SalidaProceso s = correrExportar(dir, base, modulos, "clave");
  EXPECT_EQ(s.codigo, 0) << base << ": " << s.error;
  return textosExportacion(dir, base);
}

// Las etiquetas aparecen en texto en este orden; falla si alguna falta o sale antes que la previa.
void enOrden(const std::string& texto, const std::vector<std::string>& etiquetas) {
  std::size_t anterior = 0;
  for (const std::string& e : etiquetas) {
    std::size_t pos = texto.find(e, anterior);
    ASSERT_NE(pos, std::string::npos) << "falta o está fuera de orden: " << e << "\n" << texto;
    anterior = pos + e.size();
  }
}

class OrdenEmpatesDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentral, {kEnOrden, kAlReves});
    cargarPaciente(kEnOrden, false);
    cargarPaciente(kAlReves, true);
  }
  static void TearDownTestSuite() {
    for (const char* b : {kEnOrden, kAlReves, kCentral}) borrarBasePrueba(b);
  }
};

}  // namespace

TEST_F(OrdenEmpatesDB, MismosDatosEnOtroOrdenFisicoDanElMismoTexto) {
  std::map<std::string, std::string> porBase[2];
  const char* bases[] = {kEnOrden, kAlReves};
  for (int i = 0; i < 2; ++i)
    porBase[i] = exportarTextos(bases[i], kCentral, "general,expedientes,caja");
  ASSERT_FALSE(porBase[0].empty());
  ASSERT_EQ(porBase[0].size(), porBase[1].size());
  for (const auto& [ruta, texto] : porBase[0]) EXPECT_EQ(porBase[1][ruta], texto) << ruta;

  // El orden mismo: la clase en el orden de armado (recetas, vacunas, enlaces) y, dentro, el texto
  // impreso: Amoxicilina antes que Omeprazol; en las vacunas la cartilla antes que "Otras
  // vacunas", el refuerzo antes que las únicas y entre estas el lote; "Enlace dos" antes que
  // "Enlace uno".
  enOrden(porBase[0]["70 - Eva Ruiz Paz/70 - Expediente.pdf"],
          {"Receta #201", "Receta #202", "Vacuna #102", "Vacuna #101", "Vacuna #103",
           "Vacuna #O104", "Enlace #302", "Enlace #301"});
}

namespace {

const char* const kCentralMinimaEnOrden = "orden_empates_minima_central_a";
const char* const kCentralMinimaAlReves = "orden_empates_minima_central_b";
const char* const kMinimaEnOrden = "orden_empates_minima_a";
const char* const kMinimaAlReves = "orden_empates_minima_b";

// La clínica de fixtures_empates.sql en el esquema mínimo, en una base con sus filas en el orden
// del archivo y en otra al revés (también los catálogos compartidos).
class OrdenEmpatesMinimoDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::pair<std::pair<const char*, const char*>, bool> bases[] = {
        {{kCentralMinimaEnOrden, kMinimaEnOrden}, false},
        {{kCentralMinimaAlReves, kMinimaAlReves}, true}};
    for (const auto& [nombres, alReves] : bases) {
      crearCentralMinima(nombres.first);
      crearClinicaMinima(nombres.second);
      for (const auto& [base, archivo] : {std::pair{nombres.first, "fixtures_empates_central.sql"},
                                          std::pair{nombres.second, "fixtures_empates.sql"}}) {
        std::vector<std::string> filas = sentenciasSQL(dirFuente() + "/tests/db/" + archivo);
        if (alReves) std::reverse(filas.begin(), filas.end());
        ConexionDB db = conectarPrueba(base);
        for (const std::string& f : filas) sqlPrueba(db, f);
      }
    }
  }
  static void TearDownTestSuite() {
    for (const char* b :
         {kMinimaEnOrden, kMinimaAlReves, kCentralMinimaEnOrden, kCentralMinimaAlReves})
      borrarBasePrueba(b);
  }
};

}  // namespace

TEST_F(OrdenEmpatesMinimoDB, MismosDatosEnOtroOrdenFisicoDanElMismoTextoSinClaves) {
  std::map<std::string, std::string> enOrdenTextos =
      exportarTextos(kMinimaEnOrden, kCentralMinimaEnOrden, "general,expedientes,agenda,caja");
  std::map<std::string, std::string> alRevesTextos =
      exportarTextos(kMinimaAlReves, kCentralMinimaAlReves, "general,expedientes,agenda,caja");
  ASSERT_EQ(enOrdenTextos.size(), 10u);
  ASSERT_EQ(alRevesTextos.size(), enOrdenTextos.size());
  for (const auto& [ruta, texto] : enOrdenTextos) EXPECT_EQ(alRevesTextos[ruta], texto) << ruta;

  // Textos que solo difieren en la mayúscula van byte a byte (mayúsculas primero); a igual texto,
  // el número del registro de mayor a menor.
  const std::string& exp = enOrdenTextos["1 - Eva Ruiz Paz/1 - Expediente.pdf"];
  enOrden(exp, {"Receta #1", "Omeprazol", "Receta #4", "Paracetamol", "Receta #3", "Paracetamol",
                "Receta #2", "amoxicilina"});
  enOrden(exp, {"Adicional A", "adicional B"});
  enOrden(exp, {"Placa", "rx1.jpg", "placa", "rx2.jpg"});
  enOrden(exp, {"Tabaco", "Fuma poco", "Tabaco", "fuma poco", "Signos vitales", "Peso (kg): 80.25",
                "Signos vitales", "Peso (kg): 81.00"});
  enOrden(exp, {"Documento #1", "Consentimiento", "Documento #2", "consentimiento"});
  // Las formas de pago de un recibo, por su propio texto (la celda corta la lista en renglones).
  std::string caja = enOrdenTextos["2 - Juan Pérez/2 - Caja.pdf"];
  std::replace(caja.begin(), caja.end(), '\n', ' ');
  enOrden(caja, {"Efectivo, SALDO A FAVOR USADO, Tarjeta, efectivo"});
  // Eventos del mismo día: primero los de todos los médicos, luego por médico y motivo.
  enOrden(enOrdenTextos["Agenda/OtrosEventos.pdf"], {"TODOS", "Feriado", "Curso", "curso"});
}

// Expediente y caja de un paciente contra las fixtures: orden de encabezados y entradas,
// etiquetas, diagnósticos expandidos, tablas de subentradas, secciones, caja y casos extremos.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "ayuda/base_prueba.h"
#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "db/catalogo.h"
#include "documentos/documento_caja.h"
#include "documentos/documento_expediente.h"
#include "documentos/nombres_paciente.h"
#include "expediente/diagnosticos.h"
#include "run/bitacora.h"

namespace fs = std::filesystem;

namespace {

const char* const kBase = "expediente_prueba";
const char* const kCentral = "expediente_central";

// Posición de cada aguja en el texto, en orden; falla si alguna falta o sale antes que la previa.
void enOrden(const std::string& texto, const std::vector<std::string>& agujas) {
  std::size_t desde = 0;
  for (const std::string& a : agujas) {
    std::size_t p = texto.find(a, desde);
    ASSERT_NE(p, std::string::npos) << "falta o está fuera de orden: " << a;
    desde = p + a.size();
  }
}

std::size_t veces(const std::string& texto, const std::string& aguja) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(aguja); p != std::string::npos; p = texto.find(aguja, p + 1)) ++n;
  return n;
}

class ExpedienteDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentral, {kBase});
    initQueries();
    aplicarCentral(kCentral);
  }
  static void TearDownTestSuite() {
    borrarBasePrueba(kBase);
    borrarBasePrueba(kCentral);
  }

  // Escribe el expediente del paciente en tmp y devuelve su ruta.
  std::string expediente(const std::string& codigo, const std::string& nombre = "Juan") {
    Estado e = exportarExpedientePaciente(ctx, codigo, nombre, tmp.ruta());
    EXPECT_TRUE(e.ok()) << e.mensaje();
    return rutaExpediente(tmp.ruta(), codigo);
  }
  std::string caja(const std::string& codigo, const std::string& nombre = "Pedro") {
    Estado e = exportarCajaPaciente(ctx, codigo, nombre, tmp.ruta());
    EXPECT_TRUE(e.ok()) << e.mensaje();
    return rutaCaja(tmp.ruta(), codigo);
  }

  ConexionDB db = conectarPrueba(kBase);
  ConfigPDF cfg = [] {
    ConfigPDF c;
    c.FontDir = dirFuente();
    return c;
  }();
  CarpetaTemporal tmp;
  ContextoExportacion ctx{db, tmp.ruta(), cfg, Empresa{"Tembrel - demo", "", ""}, {}, {}, 1};
};

}  // namespace

TEST_F(ExpedienteDB, TodasLasClasesDeLaMasNuevaALaMasViejaBajoSuDia) {
  std::string ruta = expediente("10", "Juan Pérez López");
  revisarConQpdf(ruta);
  std::string t = textoPDFLayout(ruta);
  // Datos generales primero; un encabezado por día, del más nuevo al más viejo.
  enOrden(t, {"10 - Juan Pérez López",
              "Paciente",
              "Nombre:",
              "Juan",
              "Observaciones:",
              "CONSULTA 05/02/2024",
              "Vacuna #4",
              "Receta #2",
              "Enlace #2",
              "Formato #2",
              "Orden de análisis clínicos #2",
              "Documento #2",
              "Control prenatal #1",
              "CONSULTA 25/01/2024",
              "Vacuna #O7",
              "CONSULTA 20/01/2024",
              "Enlace #1",
              "Formato #1",
              "Historia clínica #1",
              "Orden de estudios de gabinete #1",
              "Orden de análisis clínicos #1",
              "Documento #1",
              "Vacuna #1",
              "Control prenatal #2",
              "Receta #1"});
  EXPECT_EQ(veces(t, "CONSULTA "), 3u);
  // Todas las entradas, cada una una vez.
  for (const char* e : {"Receta #1",
                        "Receta #2",
                        "Registro de crecimiento #1",
                        "Registro de crecimiento #2",
                        "Registro de crecimiento #3",
                        "Nota de evolución #1",
                        "Nota de evolución #2",
                        "Orden de análisis clínicos #1",
                        "Orden de análisis clínicos #2",
                        "Orden de estudios de gabinete #1",
                        "Orden de estudios de gabinete #2",
                        "Control prenatal #1",
                        "Control prenatal #2",
                        "Vacuna #1",
                        "Vacuna #4",
                        "Vacuna #O7",
                        "Imagen #1",
                        "Imagen #2",
                        "Documento #1",
                        "Documento #2",
                        "Enlace #1",
                        "Enlace #2",
                        "Formato #1",
                        "Formato #2",
                        "Historia clínica #1"})
    EXPECT_EQ(veces(t, std::string(e) + "\n"), 1u) << e;
  // Las notas adicionales no tienen entrada propia.
  EXPECT_EQ(veces(t, "Nota adicional"), 0u);
}

TEST_F(ExpedienteDB, DiagnosticosExpandidosYTablasDeSubentradas) {
  std::string t = textoPDFLayout(expediente("10"));
  // Nota de evolución: diagnósticos con descripción y sus notas adicionales, la más nueva primero.
  enOrden(t, {"Nota de evolución #1", "Diagnósticos:", "J00 - Rinofaringitis, A00 - Cólera",
              "Detalle:", "Nota uno", "Listado de notas adicionales", "Fecha", "Médico", "Detalle",
              "22/01/2024 10:00 AM", "Adicional B", "21/01/2024 10:00 AM", "Ana Ruiz Paz",
              "Adicional A"});
  enOrden(t, {"Nota de evolución #2", "Listado de notas adicionales", "Adicional C"});
  // Control prenatal: el diagnóstico libre queda igual; los códigos, con su descripción.
  enOrden(t, {"Control prenatal #1", "Diagnóstico:", "Embarazo normal",
              "Diagnósticos:", "A00 - Cólera, DX1 - Personalizado uno"});
  // Orden de análisis: sus líneas en una tabla con título; sin líneas, una fila vacía.
  enOrden(t, {"Orden de análisis clínicos #1",
              "Otros análisis:",
              "Perfil tiroideo",
              "Listado de orden de análisis clínicos",
              "Grupo",
              "Análisis",
              "Indicaciones",
              "Unidad",
              "Referencia",
              "Resultado",
              "Hematología",
              "Biometría",
              "Hemoglobina",
              "g/dL",
              "13.5",
              "Serología",
              "Antígeno",
              "Positivo",
              "VIH",
              "Negativo"});
  enOrden(
      t, {"Orden de estudios de gabinete #1", "Listado de orden de estudios de gabinete", "Estudio",
          "Indicaciones", "Grupo", "Ecografía", "Imagenología", "Rayos X tórax", "Sin metal"});
  EXPECT_EQ(veces(t, "Listado de orden de análisis clínicos"), 2u);
  EXPECT_EQ(veces(t, "Listado de orden de estudios de gabinete"), 2u);
  EXPECT_EQ(veces(t, "Listado de notas adicionales"), 2u);
  // Historia clínica: por secciones, sin título de tabla; solo la respuesta "X" se expande.
  enOrden(t, {"Historia clínica #1", "Firmado:", "Antecedentes familiares", "Pregunta", "Respuesta",
              "Diabetes", "Diagnóstico", "A00 - Cólera, DX1 - Personalizado uno", "Signos",
              "Signos vitales"});
  EXPECT_EQ(veces(t, "historia clínica"), 0u);
  EXPECT_NE(t.find("polen, polvo"), std::string::npos);  // tipo "G": sin cambio
  EXPECT_EQ(t.find("polen - "), std::string::npos);
}

TEST_F(ExpedienteDB, PacienteSinRegistrosYCodigoInexistente) {
  // El paciente 12 no tiene registros clínicos: solo el bloque de datos generales.
  std::string t = textoPDFLayout(expediente("12", "Pedro Sala"));
  EXPECT_NE(t.find("Paciente\n"), std::string::npos);
  EXPECT_NE(t.find("Pedro"), std::string::npos);
  EXPECT_EQ(t.find("CONSULTA"), std::string::npos);
  EXPECT_EQ(paginasPDF(rutaExpediente(tmp.ruta(), "12")), 1);
  // Un código que no está en PACIENTE: "Sin registros." y nada más.
  std::string u = textoPDFLayout(expediente("999", ""));
  EXPECT_NE(u.find("999 -"), std::string::npos);
  EXPECT_NE(u.find("Sin registros."), std::string::npos);
  EXPECT_EQ(u.find("Paciente"), std::string::npos);
  EXPECT_EQ(u.find("CONSULTA"), std::string::npos);
}

TEST_F(ExpedienteDB, CajaConSusCuatroTablas) {
  std::string ruta = caja("12", "Pedro Sala");
  revisarConQpdf(ruta);
  std::string t = textoPDFLayout(ruta);
  enOrden(t, {"12 - Pedro Sala", "Caja", "Resumen", "Total Cargos", "Total Abonos", "Saldo",
              "Saldo a Favor", "$2,184.50", "$1,000.00", "$1,184.50", "$150.00", "Cargos", "Folio",
              "Consulta", "Ref 1", "Abonos", "Cotizaciones"});
  EXPECT_EQ(t.find("Sin registros."), std::string::npos);
}

TEST_F(ExpedienteDB, CajaSinMovimientosYPacienteInexistente) {
  // Sin cargos: una fila de ceros y tres "Sin registros.".
  std::string ruta = caja("11", "Rosa Gil");
  std::string t = textoPDFLayout(ruta);
  enOrden(t, {"Caja", "Resumen", "Total Cargos", "$0.00", "$0.00", "$0.00", "$0.00", "Cargos",
              "Sin registros.", "Abonos", "Sin registros.", "Cotizaciones", "Sin registros."});
  EXPECT_EQ(veces(t, "Sin registros."), 3u);
  // Posiciones: "Resumen" sigue al título sin hueco; los otros títulos llevan 3 mm antes.
  auto ps = palabrasPDF(ruta);
  // Los títulos de sección empiezan en el margen (en el resumen, "Abonos" va tras "Total").
  auto titulo = [&](const std::string& texto) {
    for (const PalabraPDF& p : ps)
      if (p.texto == texto && p.xMin < 16) return p;
    ADD_FAILURE() << "no hay título " << texto;
    return PalabraPDF{};
  };
  PalabraPDF tituloCaja = buscarPalabra(ps, "Caja");
  double yTitulo = lineaBase(tituloCaja, 13) - baseEsperada(0, 8, 13);
  double yResumen = lineaBase(titulo("Resumen"), 10) - baseEsperada(0, 2, 10);
  EXPECT_NEAR(yResumen - yTitulo, 8 + 3 + 6, 0.05);
  double yAbonos = lineaBase(titulo("Abonos"), 10) - baseEsperada(0, 2, 10);
  double yCotiz = lineaBase(titulo("Cotizaciones"), 10) - baseEsperada(0, 2, 10);
  EXPECT_NEAR(yCotiz - yAbonos, 2 + 6 + 3, 0.05);  // título, "Sin registros.", hueco

  std::string u = textoPDFLayout(caja("999", ""));
  EXPECT_EQ(veces(u, "Sin registros."), 4u);
}

TEST_F(ExpedienteDB, CajaPreviaProtegidaSeReemplaza) {
  std::string ruta = rutaCaja(tmp.ruta(), "12");
  escribirArchivo(ruta, "viejo");
  ASSERT_EQ(chmod(ruta.c_str(), 0444), 0);
  caja("12");
  revisarConQpdf(ruta);
  EXPECT_NE(textoPDFLayout(ruta).find("Cotizaciones"), std::string::npos);
}

TEST_F(ExpedienteDB, DiccionarioConDosConsultasALoMas) {
  CarpetaTemporal bit;
  iniciarLog(bit.en("b.log"));
  DiccionarioDx d = diccionarioDiagnosticos(
                        db, {"A00", " J00", "A00", "DX1", "dx1", "a00", "DX12", "", "Z99", "J00 "})
                        .valor();
  std::vector<std::string> vacio = {" ", ""};
  DiccionarioDx e = diccionarioDiagnosticos(db, vacio).valor();
  cerrarLog();
  EXPECT_EQ(d, (DiccionarioDx{
                   {"A00", "Cólera"}, {"J00", "Rinofaringitis"}, {"DX1", "Personalizado uno"}}));
  EXPECT_TRUE(e.empty());
  std::string log = leerArchivo(bit.en("b.log"));
  // Una consulta por catálogo, con un marcador por código distinto y los códigos como argumentos.
  EXPECT_EQ(veces(log, "SQL"), 2u) << log;
  EXPECT_NE(log.find("WHERE CODIGO IN (?,?,?,?,?) -- args: [A00 J00 dx1 a00 Z99]"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("C_DIAGNOSTICOS WHERE CODIGO IN (?,?) -- args: [DX1 DX12]"), std::string::npos)
      << log;
}

TEST_F(ExpedienteDB, ExpedienteGrandeConNotaDe200KBY500NotasAdicionales) {
  sqlPrueba(db,
            "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO) VALUES (50, 'Gran', "
            "'Expediente')");
  sqlPrueba(db,
            "INSERT INTO NOTAS_EVOLUCION VALUES (100, 50, 1, '2024-05-01 10:00:00', 1, "
            "CONCAT('INICIO-NOTA ', REPEAT('evolución favorable sin datos de alarma ', 5000), "
            "'FIN-NOTA'))");
  sqlPrueba(db,
            "INSERT INTO NOTAS_ADICIONALES (CODIGOPACIENTE, CONSECUTIVO_NOTA, CODIGOMEDICO, FECHA, "
            "NOTA) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
            "SELECT 50, 100, 1, '2024-05-02 10:00:00' + INTERVAL i MINUTE, CONCAT('Adicional-', i) "
            "FROM n");
  sqlPrueba(db,
            "INSERT INTO RECETAS (CODIGOPACIENTE, FECHA, MEDICAMENTO, ALERGIAS, DETALLE) "
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59) "
            "SELECT 50, '2020-01-01 08:00:00' + INTERVAL a.i * 30 + b.i HOUR, "
            "CONCAT('Medicamento ', a.i * 30 + b.i), 'Ninguna', 'Una tableta cada 8 horas' "
            "FROM n a JOIN n b ON b.i < 30");
  std::string ruta = expediente("50", "Gran Expediente");
  revisarConQpdf(ruta);
  int paginas = paginasPDF(ruta);
  EXPECT_GE(paginas, 300);
  // Menos de 30 KB por página en promedio.
  EXPECT_LT(fs::file_size(ruta) / static_cast<std::uintmax_t>(paginas), 30u * 1024);
  std::string t = textoPDFLayout(ruta);
  enOrden(t, {"Nota de evolución #100", "INICIO-NOTA", "FIN-NOTA", "Listado de notas adicionales",
              "Adicional-500", "Adicional-499", "Adicional-1\n", "CONSULTA"});
  EXPECT_EQ(veces(t, "Adicional-"), 500u);
  EXPECT_EQ(veces(t, "Receta #"), 1800u);
  EXPECT_EQ(veces(t, "evolución favorable"), 5000u);
}

// El bucle de pacientes dentro del proceso, con el dibujo de cada paciente solapado con las
// consultas del siguiente: cada registro "Exportando pacientes (n/total)" llega con los dos
// documentos del paciente n ya guardados y su "Generado" como última línea de la bitácora, y las
// líneas de cada paciente quedan juntas y en el orden de un solo hilo.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ayuda/base_prueba.h"
#include "ayuda/carpeta_trabajo.h"
#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "documentos/nombres_paciente.h"
#include "exportacion/pacientes.h"
#include "run/archivos_propios.h"
#include "run/bitacora.h"
#include "run/estatus.h"

namespace fs = std::filesystem;

namespace {

const char* const kBase = "pacientes_solapados";
const char* const kCentral = "pacientes_solapados_central";

// Las carpetas y los códigos de los pacientes, en su orden; lo que vio el observador.
struct Paciente {
  std::string codigo, carpeta;
};
std::vector<Paciente> pacientesEsperados;
std::vector<std::string> fallasVistas;
std::vector<std::string> mensajesVistos;

std::vector<std::string> lineasSinFecha(const std::string& ruta) {
  std::vector<std::string> r;
  std::stringstream ss(leerArchivo(ruta));
  for (std::string l; std::getline(ss, l);) r.push_back(l.substr(l.find("] ") + 2));
  return r;
}

// Observador de los guardados (en el hilo que guarda, con estatusMu tomado).
void anotar(const Estatus& e) {
  const std::string prefijo = "Exportando pacientes (";
  if (e.Mensaje.rfind(prefijo, 0) != 0) return;
  mensajesVistos.push_back(e.Mensaje);
  const std::size_t n = std::stoul(e.Mensaje.substr(prefijo.size()));
  if (n == 0 || n > pacientesEsperados.size()) {
    fallasVistas.push_back("paciente fuera de la lista: " + e.Mensaje);
    return;
  }
  const Paciente& p = pacientesEsperados[n - 1];
  for (const std::string& ruta :
       {rutaExpediente(p.carpeta, p.codigo), rutaCaja(p.carpeta, p.codigo)})
    if (!fs::is_regular_file(ruta)) fallasVistas.push_back(e.Mensaje + " sin " + ruta);
  const std::vector<std::string> ls = lineasSinFecha(kRutaBitacora);
  if (ls.empty() || ls.back() != "INFO  Generado: " + rutaCaja(p.carpeta, p.codigo))
    fallasVistas.push_back(e.Mensaje + " tras " + (ls.empty() ? "nada" : ls.back()));
}

class PacientesSolapadosDB : public ::testing::Test {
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
};

}  // namespace

TEST_F(PacientesSolapadosDB, ElEstatusCuentaPacientesGuardadosYLaBitacoraNoSeMezcla) {
  CarpetaDeTrabajo trabajo;
  const std::string carpeta = std::string("exportaciones/") + kBase;
  fs::create_directories(carpeta);
  ConexionDB db = conectarPrueba(kBase);
  ResultadoConsulta pacientes = ejecutarQuery(db, textoQuery("obtenerListaPacientes"));
  ASSERT_GE(pacientes.rows.size(), 3u);
  pacientesEsperados.clear();
  for (const Fila& f : pacientes.rows) {
    const std::string& codigo = celdaDe(f, "_codigo");
    pacientesEsperados.push_back(
        {codigo, carpeta + "/" + nombreCarpetaPaciente(codigo, celdaDe(f, "Paciente"))});
  }
  iniciarLog(kRutaBitacora);
  Estatus primero;
  primero.DB = kBase;
  primero.Estatus = EstadoExportacion::EnProceso;
  primero.Mensaje = "Iniciando";
  guardarEstatus(primero);
  ConfigPDF cfg;
  cfg.FontDir = dirFuente();
  ConjuntoModulos modulos = validarModulos({"expedientes", "caja"}).valor();
  const ContextoExportacion ctx{db, carpeta, cfg, Empresa{"Tembrel - demo", "", ""}, modulos, {}};

  fallasVistas.clear();
  mensajesVistos.clear();
  observarEstatus(&anotar);
  exportarPacientes(ctx, pacientes);
  observarEstatus(nullptr);
  logInfo("después");
  cerrarLog();

  EXPECT_EQ(fallasVistas, std::vector<std::string>{});
  const std::size_t total = pacientes.rows.size();
  ASSERT_EQ(mensajesVistos.size(), total);
  for (std::size_t i = 0; i < total; ++i)
    EXPECT_EQ(mensajesVistos[i],
              "Exportando pacientes (" + std::to_string(i + 1) + "/" + std::to_string(total) + ")");

  // Por paciente: su marca, las consultas del expediente, su "Generado", las cuatro de caja y el
  // suyo; nada de otro paciente en medio.
  std::vector<std::string> ls = lineasSinFecha(kRutaBitacora);
  ASSERT_FALSE(ls.empty());
  EXPECT_EQ(ls.front(), "INFO  Iniciando exportación de " + std::to_string(total) + " paciente(s)");
  EXPECT_EQ(ls.back(), "INFO  después");
  std::size_t k = 1;
  for (std::size_t i = 0; i < total; ++i) {
    const Paciente& p = pacientesEsperados[i];
    ASSERT_LT(k, ls.size());
    EXPECT_EQ(ls[k].rfind("INFO  [" + std::to_string(i + 1) + "/" + std::to_string(total) + "] " +
                              p.codigo + " - ",
                          0),
              0u)
        << ls[k];
    std::size_t sql = 0;
    for (++k; k < ls.size() && ls[k].rfind("SQL   ", 0) == 0; ++k) ++sql;
    EXPECT_GE(sql, 13u);  // datos generales y las doce clases de entradas, al menos
    ASSERT_LT(k, ls.size());
    EXPECT_EQ(ls[k++], "INFO  Generado: " + rutaExpediente(p.carpeta, p.codigo));
    for (int c = 0; c < 4; ++c, ++k) {
      ASSERT_LT(k, ls.size());
      EXPECT_EQ(ls[k].rfind("SQL   ", 0), 0u) << ls[k];
      EXPECT_NE(ls[k].find("-- args: [" + p.codigo + "]"), std::string::npos) << ls[k];
    }
    ASSERT_LT(k, ls.size());
    EXPECT_EQ(ls[k++], "INFO  Generado: " + rutaCaja(p.carpeta, p.codigo));
  }
  EXPECT_EQ(k + 1, ls.size());
}

// El bucle de pacientes dentro del proceso, con el dibujo de cada paciente solapado con las
// consultas del siguiente: cada registro "Exportando pacientes (n/total)" llega con los dos
// documentos del paciente n ya guardados y su "Generado" como última línea de la bitácora, las
// líneas de cada paciente quedan juntas y en el orden de un solo hilo, y una falla del dibujo la
// termina el flujo principal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ayuda/base_prueba.h"
#include "ayuda/carpeta_trabajo.h"
#include "ayuda/falla_archivo.h"
#include "ayuda/hilo_del_error.h"
#include "ayuda/pdf_herramientas.h"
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

// Abre la bitácora y escribe el primer registro de una exportación de kBase, como exportar.
void empezarCorrida() {
  iniciarLog(kRutaBitacora);
  Estatus primero;
  primero.DB = kBase;
  primero.Estatus = EstadoExportacion::EnProceso;
  primero.Mensaje = "Iniciando";
  guardarEstatus(primero);
}

// Expedientes y caja de los pacientes de db en carpeta, con las fuentes del proyecto, dibujados
// en tantos hilos.
ContextoExportacion contextoPacientes(ConexionDB& db, const std::string& carpeta, int hilos) {
  ConfigPDF cfg;
  cfg.FontDir = dirFuente();
  ConjuntoModulos modulos = validarModulos({"expedientes", "caja"}).valor();
  ContextoExportacion ctx{db, carpeta, cfg, Empresa{"Tembrel - demo", "", ""}, modulos, {}};
  ctx.hilosDibujo = hilos;
  return ctx;
}

// Una corrida de los pacientes de kBase con tantos hilos de dibujo: cada registro de avance con
// los documentos de su paciente guardados y su "Generado" como última línea, y la bitácora de cada
// paciente junta y en orden.
void correrYRevisar(int hilos) {
  SCOPED_TRACE("hilos " + std::to_string(hilos));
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
  empezarCorrida();
  const ContextoExportacion ctx = contextoPacientes(db, carpeta, hilos);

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

  // Las sentencias del lote (los tres pacientes en uno), antes de todo paciente; luego, por
  // paciente, su marca, su "Generado" del expediente y el de caja; nada de otro en medio.
  std::vector<std::string> ls = lineasSinFecha(kRutaBitacora);
  ASSERT_FALSE(ls.empty());
  EXPECT_EQ(ls.front(), "INFO  Iniciando exportación de " + std::to_string(total) + " paciente(s)");
  EXPECT_EQ(ls.back(), "INFO  después");
  std::string codigos;
  for (const Paciente& p : pacientesEsperados) codigos += (codigos.empty() ? "" : " ") + p.codigo;
  std::size_t k = 1;
  std::size_t conLote = 0;
  for (; k < ls.size() && ls[k].rfind("SQL   ", 0) == 0; ++k)
    if (ls[k].find("-- args: [" + codigos + " ") != std::string::npos) ++conLote;
  EXPECT_EQ(conLote, 18u);  // datos generales, las trece del expediente y las cuatro de caja
  for (std::size_t i = 0; i < total; ++i) {
    const Paciente& p = pacientesEsperados[i];
    ASSERT_LT(k + 2, ls.size());
    EXPECT_EQ(ls[k++].rfind("INFO  [" + std::to_string(i + 1) + "/" + std::to_string(total) + "] " +
                                p.codigo + " - ",
                            0),
              0u)
        << ls[k - 1];
    EXPECT_EQ(ls[k++], "INFO  Generado: " + rutaExpediente(p.carpeta, p.codigo));
    EXPECT_EQ(ls[k++], "INFO  Generado: " + rutaCaja(p.carpeta, p.codigo));
  }
  EXPECT_EQ(k + 1, ls.size());
}

// Con tantos hilos de dibujo, el disco se llena al escribir el expediente del segundo paciente.
void llenarElDiscoEnElSegundo(int hilos) {
  SCOPED_TRACE("hilos " + std::to_string(hilos));
  CarpetaTemporal dir;
  const std::string carpeta = std::string("exportaciones/") + kBase;
  std::vector<Paciente> esperados;
  {
    ConexionDB db = conectarPrueba(kBase);
    ResultadoConsulta pacientes = ejecutarQuery(db, textoQuery("obtenerListaPacientes"));
    ASSERT_GE(pacientes.rows.size(), 3u);
    for (const Fila& f : pacientes.rows) {
      const std::string& codigo = celdaDe(f, "_codigo");
      esperados.push_back(
          {codigo, carpeta + "/" + nombreCarpetaPaciente(codigo, celdaDe(f, "Paciente"))});
    }
  }
  const Paciente& primero = esperados[0];
  const Paciente& segundo = esperados[1];
  const std::string r = enProcesoHijo([&]() -> std::string {
    if (chdir(dir.ruta().c_str()) != 0) return "chdir";
    const int error = open("error-estandar", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error < 0 || dup2(error, STDERR_FILENO) < 0) return "error estándar";
    fs::create_directories(carpeta);
    ConexionDB db = conectarPrueba(kBase);
    ResultadoConsulta pacientes = ejecutarQuery(db, textoQuery("obtenerListaPacientes"));
    empezarCorrida();
    anotarHiloDelError("hilo-del-error");
    const ContextoExportacion ctx = contextoPacientes(db, carpeta, hilos);
    FallaArchivo lleno(LlamadaArchivo::escribir, 1, ENOSPC, segundo.codigo + " - Expediente.pdf",
                       true);
    exportarPacientes(ctx, pacientes);
    return "no falló";
  });
  ASSERT_EQ(r, "el proceso hijo no terminó bien");

  const std::string ruta = rutaExpediente(segundo.carpeta, segundo.codigo);
  const std::string mensaje =
      "write " + ruta + ": No space left on device" + rutaCompletaEn(ruta, dir.ruta());
  nlohmann::json e = nlohmann::json::parse(leerArchivo(dir.en("exportaciones/estatus.json")));
  EXPECT_EQ(e["estatus"], "ERROR");
  EXPECT_EQ(e["mensaje"], mensaje);
  EXPECT_EQ(e["pacientes_total"], esperados.size());
  EXPECT_EQ(e["progreso"], progresoPacientes(0, esperados.size()));
  EXPECT_EQ(leerArchivo(dir.en("hilo-del-error")), "principal");
  EXPECT_NE(leerArchivo(dir.en("error-estandar")).find(" " + mensaje + "\n"), std::string::npos);

  // La bitácora: las sentencias del lote, el primero completo, la marca del segundo, el error.
  const std::vector<std::string> ls = lineasSinFecha(dir.en(kRutaBitacora));
  ASSERT_GE(ls.size(), 3u);
  EXPECT_EQ(ls.back(), "ERROR " + mensaje);
  auto posicion = [&](const std::string& linea) {
    return std::find(ls.begin(), ls.end(), linea) - ls.begin();
  };
  const auto generadoCaja =
      posicion("INFO  Generado: " + rutaCaja(primero.carpeta, primero.codigo));
  ASSERT_LT(generadoCaja, static_cast<long>(ls.size()));
  const std::string total = std::to_string(esperados.size());
  ASSERT_LT(generadoCaja + 1, static_cast<long>(ls.size()));
  EXPECT_EQ(ls[generadoCaja + 1].rfind("INFO  [2/" + total + "] " + segundo.codigo + " - ", 0), 0u)
      << ls[generadoCaja + 1];
  EXPECT_EQ(generadoCaja + 3, static_cast<long>(ls.size()));

  // Los documentos del primero; la carpeta del segundo vacía, sin temporal; nada del tercero.
  std::vector<std::string> quedan;
  for (const auto& a : fs::recursive_directory_iterator(dir.en(carpeta)))
    quedan.push_back(fs::relative(a.path(), dir.en(carpeta)).string());
  std::sort(quedan.begin(), quedan.end());
  const std::string c1 = fs::path(primero.carpeta).filename().string();
  const std::string c2 = fs::path(segundo.carpeta).filename().string();
  std::vector<std::string> esperado = {c1, c1 + "/" + primero.codigo + " - Caja.pdf",
                                       c1 + "/" + primero.codigo + " - Expediente.pdf", c2};
  std::sort(esperado.begin(), esperado.end());
  EXPECT_EQ(quedan, esperado);
  revisarConQpdf(dir.en(rutaExpediente(primero.carpeta, primero.codigo)));
  revisarConQpdf(dir.en(rutaCaja(primero.carpeta, primero.codigo)));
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
  for (int hilos : {1, 4}) correrYRevisar(hilos);
}

// El disco se llena al guardar el expediente del segundo paciente, en un hilo de dibujo: la
// corrida termina desde el flujo principal, con el estatus "ERROR" y el mensaje del guardado, la
// línea de error al final de la bitácora tras lo que el segundo paciente llevaba, nada del
// tercero (que ya se consultaba o, con varios hilos, quizá ya estaba dibujado) y ningún documento
// a medias ni temporal.
TEST_F(PacientesSolapadosDB, UnaFallaDelDibujoTerminaLaCorridaDesdeElFlujoPrincipal) {
  for (int hilos : {1, 4}) llenarElDiscoEnElSegundo(hilos);
}

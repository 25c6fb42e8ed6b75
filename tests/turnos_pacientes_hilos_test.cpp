// Turnos de los pacientes: el dibujo de uno se solapa con la consulta del siguiente, las líneas de
// cada paciente quedan juntas y en su orden, a lo más dos pacientes viven a la vez, y una falla de
// cualquiera de los dos hilos deja la bitácora como si todo fuera en uno y la termina el flujo
// principal.
#include "exportacion/turnos_pacientes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ayuda/hilo_del_error.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"
#include "run/estatus.h"
#include "util/resultado.h"

namespace {

// Las líneas de la bitácora sin su marca de fecha.
std::vector<std::string> lineasSinFecha(const std::string& ruta) {
  std::vector<std::string> r;
  std::stringstream ss(leerArchivo(ruta));
  for (std::string l; std::getline(ss, l);) r.push_back(l.substr(l.find("] ") + 2));
  return r;
}

// Las líneas que un paciente deja con hasta su paso final (sin falla).
std::vector<std::string> lineasDe(int i) {
  const std::string n = std::to_string(i);
  return {"INFO  [" + n + "]", "SQL   SELECT expediente -- args: [" + n + "]",
          "INFO  Generado: " + n + " expediente", "SQL   SELECT caja -- args: [" + n + "]",
          "INFO  Generado: " + n + " caja"};
}

// Los pacientes que fallan: en el dibujo de su expediente, en su consulta de caja (0: ninguno).
struct Fallas {
  int dibujo = 0;
  int consulta = 0;
};

// Cuántos pacientes viven a la vez (los obtiene este hilo o espera o se dibuja) y el máximo.
std::atomic<int> vivos{0}, maxVivos{0};
// Último paciente que este hilo empezó a obtener.
std::atomic<int> obteniendo{0};

// n pacientes con la forma de la exportación: cada dibujo espera a que el flujo principal ya esté
// obteniendo el siguiente (el solapamiento que se prueba); un dibujo que falla devuelve su error y
// una consulta que falla va, como en exportarPacientes, a logFatal por fallar.
void correrPacientes(int n, Fallas fallas = {}) {
  TurnosPacientes turnos;
  if (Estado e = turnos.arrancar(); !e) logFatal(e.error());
  for (int i = 1; i <= n; ++i) {
    turnos.empezar();
    obteniendo = i;
    int v = ++vivos;
    for (int m = maxVivos; v > m && !maxVivos.compare_exchange_weak(m, v);) {
    }
    const std::string t = std::to_string(i);
    logInfo("[" + t + "]");
    logSQL("SELECT expediente", {t});
    const bool esperar = i < n && i != fallas.consulta;
    turnos.agregarPaso([i, esperar, fallas]() -> Estado {
      // Sin solapamiento, el siguiente nunca empezaría y la espera vencería.
      if (esperar && !esperarHasta([&] { return obteniendo >= i + 1; }, 10))
        logErrorFinal("sin solapamiento");
      if (i == fallas.dibujo) return Error{"falla al dibujar " + std::to_string(i)};
      logInfo("Generado: " + std::to_string(i) + " expediente");
      return exito();
    });
    logSQL("SELECT caja", {t});
    if (i == fallas.consulta) logFatal(turnos.fallar(Error{"falla en la consulta " + t}));
    turnos.agregarPaso([i] {
      logInfo("Generado: " + std::to_string(i) + " caja");
      --vivos;
      return exito();
    });
    if (Estado e = turnos.entregar(); !e) logFatal(e.error());
  }
  if (Estado e = turnos.terminar(); !e) logFatal(e.error());
}

}  // namespace

TEST(TurnosPacientes, LasLineasDeCadaPacienteQuedanJuntasYEnOrdenConElDibujoSolapado) {
  CarpetaTemporal dir;
  const std::string ruta = dir.en("exportacion.log");
  iniciarLog(ruta);
  vivos = 0;
  maxVivos = 0;
  obteniendo = 0;
  correrPacientes(12);
  logInfo("después");
  cerrarLog();
  std::vector<std::string> esperado;
  for (int i = 1; i <= 12; ++i)
    for (const std::string& l : lineasDe(i)) esperado.push_back(l);
  esperado.push_back("INFO  después");
  EXPECT_EQ(lineasSinFecha(ruta), esperado);
  // Uno dibujándose y el siguiente obteniéndose, nunca más.
  EXPECT_EQ(maxVivos.load(), 2);
}

TEST(TurnosPacientes, SinPacientesEntregadosTerminarNoEsperaNada) {
  CarpetaTemporal dir;
  iniciarLog(dir.en("exportacion.log"));
  {
    TurnosPacientes turnos;
    ASSERT_TRUE(turnos.arrancar().ok());
    EXPECT_TRUE(turnos.terminar().ok());
  }
  logInfo("sigue");
  cerrarLog();
  EXPECT_EQ(lineasSinFecha(dir.en("exportacion.log")), std::vector<std::string>{"INFO  sigue"});
}

// Una falla en cualquiera de los dos hilos: los pacientes anteriores completos, el fallido hasta
// la falla (con el expediente que ya tenía sus filas dibujado, como en un solo hilo), la línea de
// error al final y nada del paciente siguiente, aunque ya se estuviera obteniendo; el error del
// dibujo gana al de una consulta del paciente siguiente. El flujo principal es siempre quien
// termina la corrida.
TEST(TurnosPacientes, UnaFallaDejaLaBitacoraComoEnUnSoloHiloYLaTerminaElFlujoPrincipal) {
  struct Caso {
    const char* nombre;
    Fallas fallas;
    std::vector<std::string> finDelFallido;  // tras sus dos primeras líneas
  };
  const Caso casos[] = {
      {"consulta",
       {.consulta = 3},
       {"INFO  Generado: 3 expediente", "SQL   SELECT caja -- args: [3]",
        "ERROR falla en la consulta 3"}},
      {"dibujo", {.dibujo = 3}, {"ERROR falla al dibujar 3"}},
      {"dibujo y después la consulta del siguiente",
       {.dibujo = 3, .consulta = 4},
       {"ERROR falla al dibujar 3"}},
  };
  for (const Caso& c : casos) {
    CarpetaTemporal dir;
    const std::string ruta = dir.en("exportacion.log");
    const std::string r = enProcesoHijo([&]() -> std::string {
      if (chdir(dir.ruta().c_str()) != 0) return "chdir";
      // El aviso del error va a un archivo, no a la salida de la prueba.
      const int aviso = open("error-estandar", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (aviso < 0 || dup2(aviso, STDERR_FILENO) < 0) return "error estándar";
      std::filesystem::create_directories("exportaciones");
      iniciarLog(ruta);
      Estatus primero;
      primero.Estatus = EstadoExportacion::EnProceso;
      guardarEstatus(primero);
      anotarHiloDelError("hilo-del-error");
      correrPacientes(5, c.fallas);
      return "no falló";
    });
    EXPECT_EQ(r, "el proceso hijo no terminó bien") << c.nombre;
    std::vector<std::string> esperado;
    for (int i = 1; i <= 2; ++i)
      for (const std::string& l : lineasDe(i)) esperado.push_back(l);
    esperado.push_back("INFO  [3]");
    esperado.push_back("SQL   SELECT expediente -- args: [3]");
    for (const std::string& l : c.finDelFallido) esperado.push_back(l);
    EXPECT_EQ(lineasSinFecha(ruta), esperado) << c.nombre;
    const std::string error = esperado.back().substr(std::string("ERROR ").size());
    EXPECT_NE(
        leerArchivo(dir.en("exportaciones/estatus.json")).find("\"mensaje\": \"" + error + "\""),
        std::string::npos)
        << c.nombre;
    EXPECT_EQ(leerArchivo(dir.en("hilo-del-error")), "principal") << c.nombre;
  }
}

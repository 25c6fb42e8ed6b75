// Turnos de los pacientes: el dibujo de uno se solapa con la consulta del siguiente, las líneas de
// cada paciente quedan juntas y en su orden, a lo más dos pacientes viven a la vez, y una falla de
// cualquiera de los dos hilos deja la bitácora como si todo fuera en uno.
#include "exportacion/turnos_pacientes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"
#include "run/estatus.h"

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

// Qué hace el paciente fallido, si lo hay.
enum class Falla { ninguna, consulta, dibujo };

// Cuántos pacientes viven a la vez (los obtiene este hilo o espera o se dibuja) y el máximo.
std::atomic<int> vivos{0}, maxVivos{0};
// Último paciente que este hilo empezó a obtener.
std::atomic<int> obteniendo{0};

// n pacientes con la forma de la exportación: cada dibujo espera a que el flujo principal ya esté
// obteniendo el siguiente (el solapamiento que se prueba); el paciente fallido falla en su
// consulta de caja o en el dibujo de su expediente.
void correrPacientes(int n, int fallido = 0, Falla falla = Falla::ninguna) {
  TurnosPacientes turnos;
  for (int i = 1; i <= n; ++i) {
    turnos.empezar();
    obteniendo = i;
    int v = ++vivos;
    for (int m = maxVivos; v > m && !maxVivos.compare_exchange_weak(m, v);) {
    }
    const std::string t = std::to_string(i);
    logInfo("[" + t + "]");
    logSQL("SELECT expediente", {t});
    const bool esperar = i < n && !(i == fallido && falla == Falla::consulta);
    turnos.agregarPaso([i, esperar, fallido, falla] {
      // Sin solapamiento, el siguiente nunca empezaría y la espera vencería.
      if (esperar && !esperarHasta([&] { return obteniendo >= i + 1; }, 10))
        logErrorFinal("sin solapamiento");
      if (i == fallido && falla == Falla::dibujo) logFatal("falla al dibujar " + std::to_string(i));
      logInfo("Generado: " + std::to_string(i) + " expediente");
    });
    logSQL("SELECT caja", {t});
    if (i == fallido && falla == Falla::consulta) logFatal("falla en la consulta " + t);
    turnos.agregarPaso([i] {
      logInfo("Generado: " + std::to_string(i) + " caja");
      --vivos;
    });
    turnos.entregar();
  }
  turnos.terminar();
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
    turnos.terminar();
  }
  logInfo("sigue");
  cerrarLog();
  EXPECT_EQ(lineasSinFecha(dir.en("exportacion.log")), std::vector<std::string>{"INFO  sigue"});
}

// Un logFatal en cualquiera de los dos hilos: los pacientes anteriores completos, el fallido hasta
// la falla (con el expediente que ya tenía sus filas dibujado, como en un solo hilo), la línea de
// error al final y nada del paciente siguiente, aunque ya se estuviera obteniendo.
TEST(TurnosPacientes, UnaFallaDejaLaBitacoraComoEnUnSoloHilo) {
  struct Caso {
    const char* nombre;
    Falla falla;
    std::vector<std::string> finDelFallido;  // tras sus dos primeras líneas
  };
  const Caso casos[] = {
      {"consulta",
       Falla::consulta,
       {"INFO  Generado: 3 expediente", "SQL   SELECT caja -- args: [3]",
        "ERROR falla en la consulta 3"}},
      {"dibujo", Falla::dibujo, {"ERROR falla al dibujar 3"}},
  };
  for (const Caso& c : casos) {
    CarpetaTemporal dir;
    const std::string ruta = dir.en("exportacion.log");
    const std::string r = enProcesoHijo([&]() -> std::string {
      iniciarLog(ruta);
      correrPacientes(5, 3, c.falla);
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
  }
}

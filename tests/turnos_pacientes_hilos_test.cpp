// Turnos de los pacientes: el dibujo se solapa con la consulta de los siguientes y, con varios
// hilos, los dibujos de varios pacientes entre sí; las líneas de cada paciente quedan juntas y en
// su orden, las carpetas y los documentos toman su lugar en el orden de la lista aunque los dibujos
// terminen al revés, los pacientes en vuelo tienen tope, y una falla de cualquier hilo deja la
// bitácora y los archivos como si todo fuera en uno y la termina el flujo principal.
#include "exportacion/turnos_pacientes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "ayuda/hilo_del_error.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"
#include "run/estatus.h"
#include "util/archivo_temporal.h"
#include "util/descriptor_archivo.h"
#include "util/resultado.h"

namespace fs = std::filesystem;

namespace {

using Confirmacion = TurnosPacientes::Confirmacion;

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

// Cómo corre el arnés: hilos de dibujo, pacientes que fallan (0: ninguno) y esperas de los
// dibujos.
struct Arnes {
  int hilos = 1;
  std::size_t esperan = 0;  // los que pueden esperar a empezar (0: uno por hilo)
  int fallaDibujo = 0;      // en el dibujo de su expediente
  int fallaConsulta = 0;    // en su consulta de caja
  // El expediente que falla espera a que los dos pacientes siguientes estén dibujados.
  bool fallaTrasSiguientes = false;
  // Los expedientes de los pacientes anteriores a este esperan a que el flujo principal lo
  // obtenga: todos siguen en vuelo cuando llega (0: ninguno espera).
  int enVueloHasta = 0;
  // El expediente de cada paciente i espera a que el flujo principal obtenga el i + adelanto.
  int adelanto = 0;
  // El expediente del primero espera a que el flujo principal obtenga este.
  int primeroEsperaA = 0;
  // En grupos de `hilos` pacientes, el expediente de cada uno espera al del siguiente: dentro del
  // grupo los dibujos terminan al revés.
  bool alReves = false;
};

constexpr int kMaxPacientes = 32;

// Cuántos pacientes viven a la vez (los obtiene este hilo, esperan, se dibujan o se confirman) y
// el máximo; último paciente que este hilo empezó a obtener.
std::atomic<int> vivos{0}, maxVivos{0};
std::atomic<int> obteniendo{0};
// Entregados, con el dibujo empezado y confirmados enteros, y tras cada entrega el máximo de
// entregados sin empezar y sin confirmar.
std::atomic<int> entregados{0}, empezados{0}, confirmados{0}, maxSinEmpezar{0}, maxSinConfirmar{0};
// El máximo de empezados a dibujar sin confirmar, al empezar cada dibujo.
std::atomic<int> maxDibujadosSinConfirmar{0};
// Expedientes y cajas ya dibujados, por paciente.
std::atomic<bool> expedienteDibujado[kMaxPacientes + 1], cajaDibujada[kMaxPacientes + 1];
// El orden en que terminaron los dibujos de expedientes y el de lo hecho en orden.
std::mutex eventosMu;
std::vector<int> terminados;
std::vector<std::string> eventos;

void anotar(std::vector<int>& v, int i) {
  std::lock_guard<std::mutex> c(eventosMu);
  v.push_back(i);
}
void anotar(const std::string& e) {
  std::lock_guard<std::mutex> c(eventosMu);
  eventos.push_back(e);
}

void subirMaximo(std::atomic<int>& maximo, int v) {
  for (int m = maximo; v > m && !maximo.compare_exchange_weak(m, v);) {
  }
}

void reiniciar() {
  vivos = maxVivos = obteniendo = 0;
  entregados = empezados = confirmados = maxSinEmpezar = maxSinConfirmar = 0;
  maxDibujadosSinConfirmar = 0;
  for (int i = 0; i <= kMaxPacientes; ++i) expedienteDibujado[i] = cajaDibujada[i] = false;
  terminados.clear();
  eventos.clear();
}

// Espera cond o, si no llega, termina la corrida: sin la concurrencia que se prueba, la espera
// vencería.
void esperarONada(const std::function<bool()>& cond, const std::string& que) {
  if (!esperarHasta(cond, 10)) logErrorFinal("sin " + que);
}

// Un documento del paciente i: con carpeta, un temporal de la carpeta de la corrida que en su turno
// toma su nombre dentro de "p<i>".
Resultado<Confirmacion> documento(const std::string& carpeta, int i, const std::string& clase) {
  const std::string n = std::to_string(i);
  std::shared_ptr<ArchivoTemporal> t;
  std::string ruta;
  if (!carpeta.empty()) {
    ruta = carpeta + "/p" + n + "/" + clase + ".pdf";
    Resultado<ArchivoTemporal> r = ArchivoTemporal::crearEn(carpeta, ruta, 0640);
    if (!r) return r.error();
    t = std::make_shared<ArchivoTemporal>(std::move(r).valor());
    if (Estado e = escribirTodoEnFd(t->fd(), n + " " + clase, ruta); !e) return e.error();
  }
  return Confirmacion([t, ruta, n, clase]() -> Estado {
    if (t)
      if (Estado e = t->confirmar(ruta, 0640); !e) return e;
    anotar(clase + " " + n);
    logInfo("Generado: " + n + " " + clase);
    if (clase == "caja") {
      ++confirmados;
      --vivos;
    }
    return exito();
  });
}

// n pacientes con la forma de la exportación: en orden, la carpeta y el avance; dibujados en
// cualquier hilo, el expediente y la caja. Cada expediente espera a que el flujo principal ya
// obtenga el siguiente (el solapamiento que se prueba); un dibujo que falla devuelve su error y una
// consulta que falla va, como en exportarPacientes, a logFatal por fallar. Con carpeta, cada
// paciente tiene en ella su carpeta "p<i>" con sus documentos.
void correrPacientes(int n, const Arnes& a, const std::string& carpeta = "") {
  TurnosPacientes turnos(a.hilos, a.esperan);
  if (Estado e = turnos.arrancar(); !e) logFatal(e.error());
  for (int i = 1; i <= n; ++i) {
    turnos.empezar();
    obteniendo = i;
    subirMaximo(maxVivos, ++vivos);
    const std::string t = std::to_string(i);
    logInfo("[" + t + "]");
    logSQL("SELECT expediente", {t});
    turnos.agregarPaso([carpeta, t]() -> Estado {
      anotar("carpeta " + t);
      if (!carpeta.empty()) fs::create_directory(carpeta + "/p" + t);
      return exito();
    });
    const bool esperar = i < n && i != a.fallaConsulta;
    turnos.agregarDibujo([a, carpeta, i, n, esperar]() -> Resultado<Confirmacion> {
      if (esperar) esperarONada([&] { return obteniendo >= i + 1; }, "solapamiento");
      subirMaximo(maxDibujadosSinConfirmar, ++empezados - confirmados);
      if (a.adelanto > 0)
        esperarONada([&] { return obteniendo >= std::min(i + a.adelanto, n); }, "adelanto");
      if (i == 1 && a.primeroEsperaA > 0)
        esperarONada([&] { return obteniendo >= a.primeroEsperaA; }, "pacientes en vuelo");
      if (i < a.enVueloHasta)
        esperarONada([&] { return obteniendo >= a.enVueloHasta; }, "pacientes en vuelo");
      if (a.alReves && i % a.hilos != 0 && i < n)
        esperarONada([&] { return expedienteDibujado[i + 1].load(); }, "dibujos a la vez");
      if (i == a.fallaDibujo) {
        if (a.fallaTrasSiguientes)
          esperarONada([&] { return cajaDibujada[i + 1] && cajaDibujada[i + 2]; },
                       "los siguientes dibujados");
        return Error{"falla al dibujar " + std::to_string(i)};
      }
      Resultado<Confirmacion> r = documento(carpeta, i, "expediente");
      anotar(terminados, i);
      expedienteDibujado[i] = true;
      return r;
    });
    logSQL("SELECT caja", {t});
    if (i == a.fallaConsulta) logFatal(turnos.fallar(Error{"falla en la consulta " + t}));
    turnos.agregarDibujo([carpeta, i]() -> Resultado<Confirmacion> {
      Resultado<Confirmacion> r = documento(carpeta, i, "caja");
      cajaDibujada[i] = true;
      return r;
    });
    turnos.agregarPaso([t] {
      anotar("avance " + t);
      return exito();
    });
    if (Estado e = turnos.entregar(); !e) logFatal(e.error());
    subirMaximo(maxSinConfirmar, ++entregados - confirmados);
    subirMaximo(maxSinEmpezar, entregados - empezados);
  }
  if (Estado e = turnos.terminar(); !e) logFatal(e.error());
}

// Lo hecho en orden por los pacientes desde..hasta.
std::vector<std::string> eventosDe(int desde, int hasta) {
  std::vector<std::string> r;
  for (int i = desde; i <= hasta; ++i)
    for (const char* e : {"carpeta ", "expediente ", "caja ", "avance "})
      r.push_back(e + std::to_string(i));
  return r;
}

// Los archivos y carpetas bajo raiz, relativos y ordenados (también los ocultos).
std::vector<std::string> contenido(const std::string& raiz) {
  std::vector<std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(raiz))
    r.push_back(fs::relative(e.path(), raiz).string());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

TEST(TurnosPacientes, LasLineasDeCadaPacienteQuedanJuntasYEnOrdenConElDibujoSolapado) {
  for (int hilos : {1, 4}) {
    CarpetaTemporal dir;
    const std::string ruta = dir.en("exportacion.log");
    iniciarLog(ruta);
    reiniciar();
    correrPacientes(12, {.hilos = hilos});
    logInfo("después");
    cerrarLog();
    std::vector<std::string> esperado;
    for (int i = 1; i <= 12; ++i)
      for (const std::string& l : lineasDe(i)) esperado.push_back(l);
    esperado.push_back("INFO  después");
    EXPECT_EQ(lineasSinFecha(ruta), esperado) << hilos;
    EXPECT_EQ(eventos, eventosDe(1, 12)) << hilos;
    // Con un hilo, uno dibujándose y el siguiente obteniéndose, nunca más.
    if (hilos == 1) {
      EXPECT_EQ(maxVivos.load(), 2);
    }
  }
}

// Cuatro hilos; en cada grupo de cuatro pacientes el expediente de cada uno espera al del
// siguiente, así que se dibujan los cuatro a la vez y terminan al revés. Las líneas, las carpetas,
// los documentos y el avance van igual en el orden de la lista, cada documento en su carpeta, sin
// temporales al final, y tras cada entrega no hay más de cuatro por hilo sin confirmar.
TEST(TurnosPacientes, DibujosQueTerminanAlRevesSeConfirmanEnElOrdenDeLaLista) {
  CarpetaTemporal dir;
  const std::string ruta = dir.en("exportacion.log");
  const std::string carpeta = dir.en("exportacion");
  fs::create_directory(carpeta);
  iniciarLog(ruta);
  reiniciar();
  const int n = 12, hilos = 4;
  correrPacientes(n, {.hilos = hilos, .alReves = true}, carpeta);
  cerrarLog();

  EXPECT_EQ(terminados, (std::vector<int>{4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}));
  std::vector<std::string> esperado;
  for (int i = 1; i <= n; ++i)
    for (const std::string& l : lineasDe(i)) esperado.push_back(l);
  EXPECT_EQ(lineasSinFecha(ruta), esperado);
  EXPECT_EQ(eventos, eventosDe(1, n));
  std::vector<std::string> archivos;
  for (int i = 1; i <= n; ++i) {
    const std::string p = "p" + std::to_string(i);
    archivos.insert(archivos.end(), {p, p + "/caja.pdf", p + "/expediente.pdf"});
    EXPECT_EQ(leerArchivo(carpeta + "/" + p + "/caja.pdf"), std::to_string(i) + " caja");
  }
  std::sort(archivos.begin(), archivos.end());
  EXPECT_EQ(contenido(carpeta), archivos);
  EXPECT_LE(maxSinConfirmar.load(), 4 * hilos);
}

// Los topes con dos hilos: el flujo principal puede adelantarse a los dibujos en tantos pacientes
// sin empezar como hilos (cada expediente espera a que ya se obtenga el paciente que está cuatro
// más allá; con menos adelanto la espera vencería) y no en más; y mientras el primero tarda, los
// siguientes se dibujan hasta cuatro por hilo sin confirmar (el primero espera a que se obtenga
// el noveno), no más.
TEST(TurnosPacientes, ElFlujoPrincipalSeAdelantaLoQuePermitenLosTopesYNoMas) {
  const int hilos = 2, n = 20;
  struct Caso {
    const char* nombre;
    Arnes arnes;
  };
  const Caso casos[] = {
      {"sin empezar", {.hilos = hilos, .adelanto = 2 * hilos}},
      {"sin confirmar", {.hilos = hilos, .primeroEsperaA = 4 * hilos + 1}},
      // Un lote entero espera a empezar mientras el flujo principal sigue con el siguiente; los
      // que se dibujan sin confirmar siguen en cuatro por hilo.
      {"un lote sin empezar", {.hilos = hilos, .esperan = 6, .adelanto = 6 + hilos}},
      {"un lote sin confirmar", {.hilos = hilos, .esperan = 6, .primeroEsperaA = 4 * hilos + 7}},
  };
  for (const Caso& c : casos) {
    CarpetaTemporal dir;
    const std::string ruta = dir.en("exportacion.log");
    iniciarLog(ruta);
    reiniciar();
    correrPacientes(n, c.arnes);
    cerrarLog();
    std::vector<std::string> esperado;
    for (int i = 1; i <= n; ++i)
      for (const std::string& l : lineasDe(i)) esperado.push_back(l);
    EXPECT_EQ(lineasSinFecha(ruta), esperado) << c.nombre;
    // Sin empezar: los que esperan más los tomados que aún no empiezan, a lo más uno por hilo.
    const int esperan = c.arnes.esperan > 0 ? static_cast<int>(c.arnes.esperan) : hilos;
    EXPECT_LE(maxSinEmpezar.load(), esperan + hilos) << c.nombre;
    EXPECT_LE(maxSinConfirmar.load(), 4 * hilos + static_cast<int>(c.arnes.esperan)) << c.nombre;
    EXPECT_LE(maxDibujadosSinConfirmar.load(), 4 * hilos) << c.nombre;
  }
}

TEST(TurnosPacientes, SinPacientesEntregadosTerminarNoEsperaNada) {
  for (int hilos : {1, 4}) {
    CarpetaTemporal dir;
    iniciarLog(dir.en("exportacion.log"));
    {
      TurnosPacientes turnos(hilos);
      ASSERT_TRUE(turnos.arrancar().ok());
      EXPECT_TRUE(turnos.terminar().ok());
    }
    logInfo("sigue");
    cerrarLog();
    EXPECT_EQ(lineasSinFecha(dir.en("exportacion.log")), std::vector<std::string>{"INFO  sigue"});
  }
}

// Una falla en cualquier hilo: los pacientes anteriores completos, el fallido hasta la falla (con
// el expediente que ya tenía sus filas dibujado, como en un solo hilo), la línea de error al
// final y nada del paciente siguiente, aunque ya se estuviera obteniendo o, con varios hilos, ya
// estuviera dibujado: ni su carpeta, ni sus documentos, ni un temporal. El error del dibujo gana
// al de una consulta del paciente siguiente. El flujo principal es siempre quien termina la
// corrida.
TEST(TurnosPacientes,
     UnaFallaDejaLaBitacoraYLosArchivosComoEnUnSoloHiloYLaTerminaElFlujoPrincipal) {
  struct Caso {
    const char* nombre;
    Arnes arnes;
    int fallido;
    std::vector<std::string> finDelFallido;  // tras sus dos primeras líneas
    bool expedienteDelFallido;
  };
  const Caso casos[] = {
      {"consulta",
       {.fallaConsulta = 3},
       3,
       {"INFO  Generado: 3 expediente", "SQL   SELECT caja -- args: [3]",
        "ERROR falla en la consulta 3"},
       true},
      {"consulta con cuatro hilos",
       {.hilos = 4, .fallaConsulta = 3},
       3,
       {"INFO  Generado: 3 expediente", "SQL   SELECT caja -- args: [3]",
        "ERROR falla en la consulta 3"},
       true},
      {"consulta con cuatro hilos y los cuatro anteriores aún dibujándose",
       {.hilos = 4, .fallaConsulta = 5, .enVueloHasta = 5},
       5,
       {"INFO  Generado: 5 expediente", "SQL   SELECT caja -- args: [5]",
        "ERROR falla en la consulta 5"},
       true},
      {"dibujo", {.fallaDibujo = 3}, 3, {"ERROR falla al dibujar 3"}, false},
      {"dibujo con cuatro hilos y los dos siguientes ya dibujados",
       {.hilos = 4, .fallaDibujo = 3, .fallaTrasSiguientes = true},
       3,
       {"ERROR falla al dibujar 3"},
       false},
      {"dibujo y después la consulta del siguiente",
       {.fallaDibujo = 3, .fallaConsulta = 4},
       3,
       {"ERROR falla al dibujar 3"},
       false},
      {"dibujo y después la consulta del siguiente, con cuatro hilos",
       {.hilos = 4, .fallaDibujo = 3, .fallaConsulta = 4},
       3,
       {"ERROR falla al dibujar 3"},
       false},
  };
  for (const Caso& c : casos) {
    CarpetaTemporal dir;
    const std::string ruta = dir.en("exportacion.log");
    const std::string carpeta = dir.en("exportacion");
    const std::string r = enProcesoHijo([&]() -> std::string {
      if (chdir(dir.ruta().c_str()) != 0) return "chdir";
      // El aviso del error va a un archivo, no a la salida de la prueba.
      const int aviso = open("error-estandar", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (aviso < 0 || dup2(aviso, STDERR_FILENO) < 0) return "error estándar";
      fs::create_directories("exportaciones");
      fs::create_directories(carpeta);
      iniciarLog(ruta);
      Estatus primero;
      primero.Estatus = EstadoExportacion::EnProceso;
      guardarEstatus(primero);
      anotarHiloDelError("hilo-del-error");
      reiniciar();
      correrPacientes(5, c.arnes, carpeta);
      return "no falló";
    });
    EXPECT_EQ(r, "el proceso hijo no terminó bien") << c.nombre;
    const std::string f = std::to_string(c.fallido);
    std::vector<std::string> esperado;
    for (int i = 1; i < c.fallido; ++i)
      for (const std::string& l : lineasDe(i)) esperado.push_back(l);
    esperado.push_back("INFO  [" + f + "]");
    esperado.push_back("SQL   SELECT expediente -- args: [" + f + "]");
    for (const std::string& l : c.finDelFallido) esperado.push_back(l);
    EXPECT_EQ(lineasSinFecha(ruta), esperado) << c.nombre;
    const std::string error = esperado.back().substr(std::string("ERROR ").size());
    EXPECT_NE(
        leerArchivo(dir.en("exportaciones/estatus.json")).find("\"mensaje\": \"" + error + "\""),
        std::string::npos)
        << c.nombre;
    EXPECT_EQ(leerArchivo(dir.en("hilo-del-error")), "principal") << c.nombre;
    std::vector<std::string> archivos;
    for (int i = 1; i < c.fallido; ++i) {
      const std::string p = "p" + std::to_string(i);
      archivos.insert(archivos.end(), {p, p + "/caja.pdf", p + "/expediente.pdf"});
    }
    archivos.push_back("p" + f);
    if (c.expedienteDelFallido) archivos.push_back("p" + f + "/expediente.pdf");
    EXPECT_EQ(contenido(carpeta), archivos) << c.nombre;
  }
}

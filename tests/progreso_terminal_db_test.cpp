// Avance de "exportar" en una terminal, con el binario bajo una pseudoterminal (forkpty): la línea
// con etapa, porcentaje, pacientes y tiempos, a lo más diez dibujos por segundo, el borrado y la
// línea final con la ruta del archivo; un error borra la línea antes de su diagnóstico. Sin
// terminal, el error estándar queda vacío.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>

#include "ayuda/base_prueba.h"
#include "ayuda/carpeta_trabajo.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/patron.h"

namespace fs = std::filesystem;

namespace {

const char* const kBase = "progreso_terminal";
const char* const kCentral = "progreso_terminal_central";
const int kPacientesExtra = 120;

struct SalidaTerminal {
  int codigo = -1;
  std::string bytes;  // lo que el programa escribió en la terminal
  double segundos = 0;
};

// Corre el binario con args en cwd, con la entrada y las dos salidas en una pseudoterminal de
// 200 columnas y TERM en term (sin TERM si es nullptr); devuelve lo escrito en ella. El hijo corre
// antes preparar, si hay.
SalidaTerminal correrEnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                                const std::function<void()>& preparar = nullptr,
                                const char* term = "xterm-256color") {
  winsize ws{};
  ws.ws_row = 40;
  ws.ws_col = 200;
  int maestro = -1;
  auto inicio = std::chrono::steady_clock::now();
  pid_t pid = forkpty(&maestro, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if ((term ? setenv("TERM", term, 1) : unsetenv("TERM")) != 0) _exit(127);
    if (preparar) preparar();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(EXPORTADOR_BIN));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(EXPORTADOR_BIN, argv.data());
    _exit(127);
  }
  SalidaTerminal r;
  if (pid < 0) return r;
  char buf[4096];
  while (true) {
    ssize_t n = read(maestro, buf, sizeof buf);
    if (n > 0) {
      r.bytes.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: el programa cerró la terminal al terminar
    }
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  r.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  close(maestro);
  r.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  return r;
}

// Lo escrito, separado en dibujos de la línea ("\r<texto>\x1b[K"), borrados ("\r\x1b[K") y el
// texto común (con el "\r\n" de la terminal) antes del primero y después del último de ellos.
struct Pantalla {
  std::vector<std::string> dibujos;
  int borrados = 0;
  std::string antes;
  std::string despues;
};

Pantalla leerPantalla(const std::string& b) {
  const std::string borrar = "\x1b[K";
  Pantalla p;
  bool visto = false;
  std::string texto;
  for (std::size_t i = 0; i < b.size();) {
    if (b[i] == '\r') {
      std::size_t e = b.find(borrar, i + 1);
      std::size_t corte = b.find_first_of("\r\n", i + 1);
      if (e != std::string::npos && (corte == std::string::npos || e < corte)) {
        std::string linea = b.substr(i + 1, e - i - 1);
        if (!visto) p.antes = texto;
        visto = true;
        texto.clear();
        if (linea.empty()) {
          p.borrados++;
        } else {
          p.dibujos.push_back(linea);
        }
        i = e + borrar.size();
        continue;
      }
    }
    texto += b[i++];
  }
  if (!visto) p.antes = texto;
  p.despues = texto;
  return p;
}

class ProgresoTerminalDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    crearBasesConFixtures(kCentral, {kBase});
    ConexionDB db = conectarPrueba(kBase);
    std::string valores;
    for (int i = 0; i < kPacientesExtra; i++) {
      if (i) valores += ",";
      valores +=
          "(" + std::to_string(1000 + i) + ", 'Paciente', 'Número', '" + std::to_string(i) + "')";
    }
    sqlPrueba(db,
              "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, APELLIDO_MATERNO) "
              "VALUES " +
                  valores);
  }
  static void TearDownTestSuite() {
    for (const char* b : {kBase, kCentral}) borrarBasePrueba(b);
  }
  CarpetaTemporal dir;
  void SetUp() override {
    // Un paciente por sentencia y un hilo de dibujo: la fase de pacientes dura lo bastante para
    // que la línea se dibuje varias veces.
    prepararCarpetaExportar(dir, std::string(",\"central\":\"") + kCentral +
                                     "\",\"pacientes_por_lote\":1,\"hilos_dibujo\":1");
  }
  std::vector<std::string> argsExportar() {
    return {"-accion", "exportar", "-db", kBase, "-modulos", "general,caja", "-password", "clave"};
  }
};

}  // namespace

TEST_F(ProgresoTerminalDB, LineaDeAvanceADiezPorSegundoQueSeBorraYDejaLaRutaDelArchivo) {
  SalidaTerminal r = correrEnTerminal(argsExportar(), dir.ruta());
  ASSERT_EQ(r.codigo, 0) << r.bytes;
  const std::int64_t total = estatusJson(dir)["pacientes_total"];
  ASSERT_GT(total, kPacientesExtra);
  Pantalla p = leerPantalla(r.bytes);

  // Nada antes de la primera línea de avance.
  EXPECT_EQ(p.antes, "");
  ASSERT_FALSE(p.dibujos.empty()) << r.bytes;
  // Cada dibujo: etapa, porcentaje, pacientes hechos y total, transcurrido y lo que falta.
  bool conPacientes = false, conEstimacion = false;
  const std::string pacientes = "/" + std::to_string(total) + " · ";
  for (const std::string& d : p.dibujos) {
    // Mientras se escribe el archivo, sus MB en lugar de los pacientes (si dura lo bastante para
    // que se dibuje).
    if (d.rfind("Comprimiendo ZIP · ", 0) == 0) {
      EXPECT_TRUE(coincide(d, "Comprimiendo ZIP · *#.# % · *#.#/*#.# MB · ##:## · faltan *")) << d;
      continue;
    }
    // Antes de contar los pacientes, la línea no los nombra.
    EXPECT_TRUE(coincide(d, "* · *#.# % · pacientes #*/#* · ##:## · faltan *") ||
                coincide(d, "* · *#.# % · ##:## · faltan *"))
        << d;
    if (d.rfind("Exportando pacientes · ", 0) == 0 && d.find(pacientes) != std::string::npos) {
      conPacientes = true;
      if (d.find("faltan --:--") == std::string::npos) conEstimacion = true;
    }
  }
  EXPECT_TRUE(conPacientes) << r.bytes;
  EXPECT_TRUE(conEstimacion) << r.bytes;
  // Un dibujo por cada 100 ms a lo más (y el primero, al empezar), aunque el estatus cambió más
  // de cien veces.
  EXPECT_LE(static_cast<double>(p.dibujos.size()), 10 * r.segundos + 1)
      << p.dibujos.size() << " dibujos en " << r.segundos << " s";

  // Al final, un borrado y la línea final, que nombra el archivo.
  EXPECT_GE(p.borrados, 1);
  const std::string zip = fs::canonical(dir.ruta()).string() + "/exportaciones/" + kBase + ".zip";
  EXPECT_TRUE(
      coincide(p.despues, "Exportación completada en ##:##. Archivo: " + zip + " (*#.## MB)\r\n"))
      << p.despues;
  EXPECT_TRUE(fs::is_regular_file(zip));
  EXPECT_EQ(r.bytes.substr(r.bytes.size() - 2), "\r\n");
}

// Una terminal que no sabe borrar la línea (TERM=dumb, vacío o sin TERM) recibe solo la línea
// final, sin "\r" ni "\x1b[K"; con un TERM de verdad, la línea de avance.
TEST_F(ProgresoTerminalDB, SinTerminalQueRedibujeSoloLaLineaFinal) {
  struct Caso {
    const char* term;
    bool conLinea;
  } casos[] = {{"dumb", false}, {"", false}, {nullptr, false}, {"xterm", true}, {"linux", true}};
  const std::string zip = fs::canonical(dir.ruta()).string() + "/exportaciones/" + kBase + ".zip";
  for (const Caso& c : casos) {
    const std::string desc = c.term ? std::string("TERM=") + c.term : "sin TERM";
    fs::remove(zip);
    SalidaTerminal r = correrEnTerminal(argsExportar(), dir.ruta(), nullptr, c.term);
    ASSERT_EQ(r.codigo, 0) << desc << r.bytes;
    Pantalla p = leerPantalla(r.bytes);
    EXPECT_TRUE(
        coincide(p.despues, "Exportación completada en ##:##. Archivo: " + zip + " (*#.## MB)\r\n"))
        << desc << r.bytes;
    if (c.conLinea) {
      EXPECT_FALSE(p.dibujos.empty()) << desc << r.bytes;
      continue;
    }
    // La terminal convierte el "\n" final en "\r\n": fuera de él, ningún "\r" ni ESC.
    EXPECT_EQ(r.bytes.find('\x1b'), std::string::npos) << desc << r.bytes;
    EXPECT_EQ(r.bytes.find('\r'), r.bytes.size() - 2) << desc << r.bytes;
    EXPECT_EQ(p.antes, p.despues) << desc << r.bytes;
  }
}

TEST_F(ProgresoTerminalDB, UnErrorBorraLaLineaAntesDeSuDiagnosticoYNoSeVuelveADibujar) {
  ASSERT_EQ(correrEnTerminal(argsExportar(), dir.ruta()).codigo, 0);
  // Una segunda exportación se rechaza porque el archivo existe.
  SalidaTerminal r = correrEnTerminal(argsExportar(), dir.ruta());
  ASSERT_EQ(r.codigo, 1) << r.bytes;
  const std::string mensaje =
      std::string("ya existe una exportación generada para ") + kBase +
      "; elimínela antes de generar una nueva" +
      rutaCompletaEn("exportaciones/" + std::string(kBase) + ".zip", dir.ruta());
  std::size_t diag = r.bytes.find(mensaje);
  ASSERT_NE(diag, std::string::npos) << r.bytes;
  ASSERT_GE(diag, 20u);
  std::size_t linea = diag - 20;  // "AAAA/MM/DD hh:mm:ss "
  EXPECT_TRUE(coincide(r.bytes.substr(linea, 20), "####/##/## ##:##:## "));
  // Después del diagnóstico, nada más; antes, nada o una línea de avance ya borrada.
  EXPECT_EQ(r.bytes.substr(diag + mensaje.size()), "\r\n");
  std::string antes = r.bytes.substr(0, linea);
  if (!antes.empty()) {
    ASSERT_GE(antes.size(), 4u) << antes;
    EXPECT_EQ(antes.substr(antes.size() - 4), "\r\x1b[K") << antes;
  }
}

TEST_F(ProgresoTerminalDB, SinTerminalElErrorEstandarQuedaVacio) {
  SalidaProceso r = correrExportar(dir, kBase, "general,caja", "clave");
  EXPECT_EQ(r.codigo, 0) << r.error;
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.salida, "");
  EXPECT_EQ(estatusJson(dir)["estatus"], "COMPLETADO");
}

// Sin lugar para más hilos (como usuario sin privilegios, con RLIMIT_NPROC en 1), la línea de
// avance no se dibuja y la exportación termina por el camino de siempre: el vigilante de memoria
// no arranca, estatus "ERROR" con su mensaje, su diagnóstico en la terminal y 1; nada aborta.
TEST_F(ProgresoTerminalDB, SinLugarParaMasHilosTerminaEnErrorSinAbortar) {
  ASSERT_EQ(chmod(dir.ruta().c_str(), 0777), 0);
  SalidaTerminal r = correrEnTerminal(argsExportar(), dir.ruta(), [] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    const rlimit unSolo{1, 1};
    if (setrlimit(RLIMIT_NPROC, &unSolo) != 0) _exit(125);
  });
  const std::string mensaje =
      "no se pudo iniciar el vigilante de memoria: Resource temporarily unavailable";
  EXPECT_EQ(r.codigo, 1) << r.bytes;
  EXPECT_TRUE(coincide(r.bytes, "####/##/## ##:##:## " + mensaje + "\r\n")) << r.bytes;
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["estatus"], "ERROR");
  EXPECT_EQ(e["mensaje"], mensaje);
}

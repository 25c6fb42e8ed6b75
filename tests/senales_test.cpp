// Una exportación que termina por señal o muere sin poder registrarlo, y un error estándar que ya
// nadie lee. No usan MariaDB: la exportación espera a un servidor que nunca contesta.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ayuda/corrida_exportar.h"
#include "ayuda/exportacion_muda.h"
#include "ayuda/patron.h"
#include "run/senales.h"

namespace fs = std::filesystem;

namespace {

using ExportacionEnCurso = ExportacionMuda;

// Each case has its own loopback address, so the three can listen on port 3306 without getting in
// each other's way.
struct CasoSenal {
  int senal;
  const char* nombre;
  const char* ip;
};

}  // namespace

class ExportacionPorSenal : public ExportacionMuda,
                            public ::testing::WithParamInterface<CasoSenal> {};

TEST_P(ExportacionPorSenal, TerminaEnErrorQueNombraLaSenalConElErrorComoUltimaLinea) {
  const CasoSenal& c = GetParam();
  // The second argument is the connection limit in seconds. 30 leaves the export hanging long
  // enough for the signal, and not the timeout, to end it. A busy port skips the test instead of
  // failing it.
  if (!escuchar(c.ip, 30)) GTEST_SKIP() << "no se puede escuchar en " << c.ip << ":3306";
  auto p = exportarColgado({"-password", "pw"});
  // Waits for the first log line, so that the signal finds the export already under way and with
  // its log open.
  ASSERT_TRUE(esperarHasta(
      [&] { return leerArchivo(ex("exportacion.log")).find("Iniciando") != std::string::npos; }));
  p->senal(c.senal);
  SalidaProceso r = p->esperar();
  const std::string mensaje = std::string("Exportación interrumpida por la señal ") + c.nombre;
  // The signal is handled: the process exits by itself with 1. One killed by a signal gives -1
  // here, as in the SIGKILL test.
  EXPECT_EQ(r.codigo, 1);
  // The pattern covers the whole of standard error, so the message is printed once and nothing
  // else comes with it.
  EXPECT_TRUE(coincide(r.error, "####/##/## ##:##:## " + mensaje + "\n")) << r.error;
  nlohmann::json e = nlohmann::json::parse(estatus());
  EXPECT_EQ(e["estatus"], "ERROR");
  EXPECT_EQ(e["mensaje"], mensaje);
  std::vector<std::string> lineas = lineasBitacora(dir);
  ASSERT_FALSE(lineas.empty());
  EXPECT_EQ(lineas.back(), "ERROR " + mensaje);
  // "estatus" lo deja como está
  SalidaProceso st = ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  EXPECT_EQ(nlohmann::json::parse(st.salida)["mensaje"], mensaje);
}

// The last argument names each case after its signal, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Senales, ExportacionPorSenal,
                         ::testing::Values(CasoSenal{SIGTERM, "SIGTERM", "127.0.0.7"},
                                           CasoSenal{SIGINT, "SIGINT", "127.0.0.8"},
                                           CasoSenal{SIGHUP, "SIGHUP", "127.0.0.9"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// nohup lanza con SIGHUP ignorada y "sh -c 'cmd &'" con SIGINT ignorada: esas siguen ignoradas
// durante la exportación y las demás la terminan como siempre. Con las tres ignoradas, la corrida
// termina por su propio error (el servidor mudo agota la espera).
TEST_F(ExportacionEnCurso, LasSenalesIgnoradasAlArrancarNoLaTerminanYLasDemasSi) {
  struct Caso {
    std::vector<int> ignoradas;
    std::vector<int> enviadas;  // en este orden; la última es la que se espera en el mensaje
    bool terminaPorSenal;
  } casos[] = {
      {{SIGHUP}, {SIGHUP, SIGINT}, true},
      {{SIGINT}, {SIGINT, SIGTERM}, true},
      {{SIGHUP, SIGINT}, {SIGHUP, SIGINT, SIGTERM}, true},
      {{SIGHUP, SIGINT, SIGTERM}, {SIGHUP, SIGINT, SIGTERM}, false},
  };
  for (const Caso& c : casos) {
    mudo.reset();
    if (!escuchar("127.0.0.41", 3)) GTEST_SKIP() << "no se puede escuchar en 127.0.0.41:3306";
    auto p = exportarColgado({"-password", "pw"}, c.ignoradas);
    ASSERT_TRUE(esperarHasta(
        [&] { return leerArchivo(ex("exportacion.log")).find("Iniciando") != std::string::npos; }));
    for (int sig : c.enviadas) p->senal(sig);
    SalidaProceso r = p->esperar();
    const std::string caso = std::string("última enviada ") + nombreSenal(c.enviadas.back());
    EXPECT_EQ(r.codigo, 1) << caso;
    nlohmann::json e = nlohmann::json::parse(estatus());
    EXPECT_EQ(e["estatus"], "ERROR") << caso;
    const std::string mensaje = e["mensaje"];
    if (c.terminaPorSenal) {
      EXPECT_EQ(mensaje, std::string("Exportación interrumpida por la señal ") +
                             nombreSenal(c.enviadas.back()))
          << caso;
    } else {
      EXPECT_EQ(mensaje.find("señal"), std::string::npos) << caso << ": " << mensaje;
      EXPECT_FALSE(mensaje.empty()) << caso;
    }
    std::vector<std::string> lineas = lineasBitacora(dir);
    ASSERT_FALSE(lineas.empty()) << caso;
    EXPECT_EQ(lineas.back(), "ERROR " + mensaje) << caso;
  }
}

TEST_F(ExportacionEnCurso, MuertaConKill9SeInformaInterrumpidaYNoMientrasVive) {
  if (!escuchar("127.0.0.10", 30)) GTEST_SKIP() << "no se puede escuchar en 127.0.0.10:3306";
  auto p = exportarColgado({"-password", "pw"});
  // viva: sigue en proceso, también en el archivo
  SalidaProceso viva = ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  EXPECT_EQ(nlohmann::json::parse(viva.salida)["estatus"], "EN_PROCESO");
  EXPECT_EQ(nlohmann::json::parse(estatus())["estatus"], "EN_PROCESO");
  // Kept from before the kill, to check that the correction changes the outcome but not the
  // database or the start date.
  const nlohmann::json antes = nlohmann::json::parse(estatus());

  // SIGKILL can't be caught, so the export has no chance to write its end and the file still says
  // EN_PROCESO. The next "estatus" has to notice that the process is gone.
  p->senal(SIGKILL);
  EXPECT_EQ(p->esperar().codigo, -1);
  SalidaProceso r = ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  EXPECT_EQ(r.codigo, 0);
  nlohmann::json e = nlohmann::json::parse(r.salida);
  EXPECT_EQ(e["estatus"], "ERROR");
  EXPECT_EQ(e["mensaje"], "La exportación se interrumpió: el proceso terminó sin registrar su fin");
  EXPECT_EQ(e["db"], antes["db"]);
  EXPECT_EQ(e["fecha_inicio"], antes["fecha_inicio"]);
  // quien lee el archivo lo ve igual
  EXPECT_EQ(nlohmann::json::parse(estatus()), e);
}

TEST(ErrorEstandarCerrado, ElErrorQuedaEnElEstatusYElProcesoSaleConUno) {
  // Un error estándar que es un tubo sin lector: escribir en él no mata al proceso.
  struct Caso {
    // "{" is broken JSON and fails while the configuration is read; "{}" is valid, so the failure
    // comes from the unknown module "nada".
    const char* config;
    std::vector<std::string> args;
    const char* mensaje;  // patrón del mensaje del estatus
  } casos[] = {
      {"{", {"-modulos", "general"}, "*config*"},
      {"{}", {"-modulos", "nada"}, "*nada*"},
  };
  for (const Caso& c : casos) {
    CarpetaTemporal dir;
    escribirArchivo(dir.en("config.json"), c.config);
    std::vector<std::string> args = {EXPORTADOR_BIN, "-accion",   "exportar", "-db",
                                     "clinica",      "-password", "p"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // posix_spawn wants a list of char* ended by a null. The pointers lead into the strings of
    // args, so args must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    // With the reading end closed before the start, the child's first write to standard error
    // already finds no reader.
    close(tubo[0]);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // The actions run in this order in the child: the pipe becomes standard error, the spare
    // descriptor is closed and the folder changes, all before the program is loaded. A relative
    // program path would therefore be looked up in the new folder.
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&acciones, tubo[1]);
    posix_spawn_file_actions_addchdir_np(&acciones, dir.ruta().c_str());
    pid_t pid = -1;
    // SIGPIPE con su efecto de siempre en el hijo, como desde una terminal.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // An ignored signal stays ignored across exec. If the test runner ignored SIGPIPE, the child
    // would inherit that and the test would pass without proving that the program protects itself.
    sigset_t pordefecto;
    sigemptyset(&pordefecto);
    sigaddset(&pordefecto, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &pordefecto);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    ASSERT_EQ(posix_spawn(&pid, args[0].c_str(), &acciones, &attr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&attr);
    close(tubo[1]);
    int estado = 0;
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    // Death by SIGPIPE would show up here, as an end by signal instead of a normal exit.
    ASSERT_TRUE(WIFEXITED(estado)) << "terminó por la señal " << WTERMSIG(estado);
    EXPECT_EQ(WEXITSTATUS(estado), 1);
    // Nobody can read standard error, so the status file is where the cause has to be found.
    nlohmann::json e = nlohmann::json::parse(leerArchivo(dir.en("exportaciones/estatus.json")));
    EXPECT_EQ(e["estatus"], "ERROR") << c.config;
    EXPECT_TRUE(coincide(e["mensaje"].get<std::string>(), c.mensaje)) << e["mensaje"];
  }
}

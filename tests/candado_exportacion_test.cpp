// Candado de una exportación a la vez y sonda de eliminar: la sonda nunca hace fallar a quien
// empieza, y la base que ve nunca es la de otra corrida. Cada intercalado lo arma la prueba.
#include "run/candado_exportacion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "ayuda/limite_tiempo.h"
#include "ayuda/patron.h"
#include "ayuda/proceso.h"

namespace fs = std::filesystem;

namespace {

// Corre fn en un proceso hijo dentro de cwd; devuelve el texto que fn deja ("" si todo bien).
std::string enHijo(const std::string& cwd, const std::function<std::string()>& fn) {
  return enProcesoHijo([&] { return chdir(cwd.c_str()) == 0 ? fn() : std::string("chdir"); });
}

// Una exportación que empieza en un proceso hijo: toma el candado, anuncia su base, y espera
// entre los dos pasos a que la prueba se lo pida. Al destruirla el hijo termina.
class ExportacionPorPasos {
 public:
  ExportacionPorPasos(const std::string& cwd, const std::string& db) {
    int orden[2], aviso[2];
    if (pipe(orden) != 0 || pipe(aviso) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(orden[1]);
      close(aviso[0]);
      if (chdir(cwd.c_str()) != 0) _exit(127);
      char c;
      if (read(orden[0], &c, 1) != 1) _exit(0);
      char ok = tomarCandado() ? '1' : '0';
      if (write(aviso[1], &ok, 1) != 1) _exit(2);
      if (read(orden[0], &c, 1) != 1) _exit(0);
      ok = anunciarBaseExportada(db) ? '1' : '0';
      if (write(aviso[1], &ok, 1) != 1) _exit(2);
      if (read(orden[0], &c, 1) != 1) _exit(0);
      _exit(0);
    }
    close(orden[0]);
    close(aviso[1]);
    orden_ = orden[1];
    aviso_ = aviso[0];
  }
  ~ExportacionPorPasos() { terminar(); }
  ExportacionPorPasos(const ExportacionPorPasos&) = delete;
  ExportacionPorPasos& operator=(const ExportacionPorPasos&) = delete;

  // Ejecuta el siguiente paso en el hijo y espera su resultado.
  bool paso() {
    char c = 'x';
    if (write(orden_, &c, 1) != 1 || read(aviso_, &c, 1) != 1) return false;
    return c == '1';
  }
  // El hijo termina y el sistema suelta sus candados.
  void terminar() {
    if (pid_ <= 0) return;
    close(orden_);
    close(aviso_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int orden_ = -1, aviso_ = -1;
};

// Corre el binario con args en cwd bajo ptrace. Un proceso solo toma un candado de archivo con
// flock(2) o fcntl(2): al salir de cada una de esas llamadas, con el proceso detenido, se llama a
// trasTomaPosible con su pid. Devuelve su salida, las llamadas vistas y las veces que se llamó.
struct Traza {
  SalidaProceso salida;
  int llamadas = 0;
  int tomasPosibles = 0;
};

Traza trazar(const std::vector<std::string>& args, const std::string& cwd,
             const std::function<void(pid_t)>& trasTomaPosible) {
  CarpetaTemporal tmp;
  const std::string rutaSalida = tmp.en("salida"), rutaError = tmp.en("error");
  std::string programa = EXPORTADOR_BIN;
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int out = open(rutaSalida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(rutaError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    // LeakSanitizer usa ptrace al salir y no puede con un proceso ya trazado.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    std::vector<char*> argv = {programa.data()};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execv(programa.c_str(), argv.data());
    _exit(127);
  }
  Traza t;
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFSTOPPED(st)) throw std::runtime_error("el hijo no se detuvo");
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  int senal = 0;
  std::uint64_t llamada = 0;  // la que está en curso, vista al entrar
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(senal)));
    senal = 0;
    if (waitpid(pid, &st, 0) != pid || WIFEXITED(st) || WIFSIGNALED(st)) break;
    const int s = WSTOPSIG(st);
    if (s != (SIGTRAP | 0x80)) {
      if (s != SIGTRAP) senal = s;  // una señal de verdad se entrega; SIGTRAP es el aviso del exec
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0)
      throw std::runtime_error("PTRACE_GET_SYSCALL_INFO");
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      llamada = info.entry.nr;
      ++t.llamadas;
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT &&
               (llamada == SYS_flock || llamada == SYS_fcntl)) {
      ++t.tomasPosibles;
      trasTomaPosible(pid);
    }
  }
  t.salida.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  t.salida.salida = leerArchivo(rutaSalida);
  t.salida.error = leerArchivo(rutaError);
  return t;
}

class CandadoExportacion : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* db : {"a", "b", "c"}) {
      fs::create_directories(ex(db));
      escribirArchivo(ex(std::string(db) + "/Clinica.pdf"), "%PDF");
    }
  }
  std::string ex(const std::string& n) const { return dir.en("exportaciones/" + n); }
  SalidaProceso eliminar(const std::string& db) {
    return ejecutarExportador({"-accion", "eliminar", "-db", db}, dir.ruta());
  }
  // Lo que ve quien empieza otra exportación en esta carpeta.
  std::string empezar(const std::string& db) {
    return enHijo(dir.ruta(), [db] {
      Estado e = tomarCandadoExportacion(db);
      return e ? std::string() : e.mensaje();
    });
  }
  CarpetaTemporal dir;
};

const char* const kOcupada = "####/##/## ##:##:## la base * se está exportando*\n";

}  // namespace

TEST_F(CandadoExportacion, LaSondaNuncaHaceFallarAUnaExportacionQueEmpieza) {
  // Una corrida anterior dejó su base anunciada; nadie exporta ahora.
  escribirArchivo(ex(".exportacion.base"), "a");
  escribirArchivo(ex(".exportacion.candado"), "");
  // Con eliminar detenido tras cada llamada con la que pudo tomar un candado, otra exportación
  // empieza.
  std::vector<std::string> fallas;
  Traza t = trazar({"-accion", "eliminar", "-db", "a"}, dir.ruta(), [&](pid_t) {
    std::string r = empezar("otra");
    if (!r.empty()) fallas.push_back(r);
  });
  EXPECT_GT(t.llamadas, 20) << "eliminar no se trazó";
  EXPECT_GT(t.tomasPosibles, 0) << "la sonda no consultó ningún candado";
  EXPECT_TRUE(fallas.empty()) << fallas.size() << " de " << t.tomasPosibles << ": " << fallas[0];
  EXPECT_EQ(t.salida.codigo, 0) << t.salida.error;
  EXPECT_EQ(t.salida.salida, "{\"db\":\"a\",\"success\":true}\n");
  EXPECT_FALSE(fs::exists(ex("a")));
}

TEST_F(CandadoExportacion, LaBaseQueVeLaSondaNuncaEsLaDeOtraCorrida) {
  // La corrida anterior exportó b; la nueva, de a, va por pasos.
  escribirArchivo(ex(".exportacion.base"), "b");
  ExportacionPorPasos nueva(dir.ruta(), "a");

  // 1. Candado tomado, base aún sin anunciar: en el archivo sigue b, que ya no vale.
  ASSERT_TRUE(nueva.paso());
  EXPECT_EQ(empezar("c"), "ya hay una exportación en curso en esta carpeta de trabajo");
  for (const char* db : {"a", "b", "c"}) {
    SalidaProceso r = eliminar(db);
    EXPECT_EQ(r.codigo, 1) << db;
    EXPECT_TRUE(coincide(r.error, kOcupada)) << db << ": " << r.error;
    EXPECT_TRUE(fs::exists(ex(db))) << db;
  }

  // 2. Base anunciada: solo a está ocupada.
  ASSERT_TRUE(nueva.paso());
  EXPECT_EQ(leerArchivo(ex(".exportacion.base")), "a");
  EXPECT_FALSE(fs::exists(ex(".exportacion.base.tmp")));
  SalidaProceso ra = eliminar("a");
  EXPECT_EQ(ra.codigo, 1);
  EXPECT_TRUE(coincide(ra.error, "####/##/## ##:##:## la base a se está exportando*\n"))
      << ra.error;
  EXPECT_TRUE(fs::exists(ex("a")));
  for (const char* db : {"b", "c"}) {
    SalidaProceso r = eliminar(db);
    EXPECT_EQ(r.codigo, 0) << db << ": " << r.error;
    EXPECT_FALSE(fs::exists(ex(db))) << db;
  }
  EXPECT_EQ(empezar("c"), "ya hay una exportación en curso en esta carpeta de trabajo");

  // 3. La exportación terminó: su base anunciada ya no cuenta y otra puede empezar.
  nueva.terminar();
  SalidaProceso fin = eliminar("a");
  EXPECT_EQ(fin.codigo, 0) << fin.error;
  EXPECT_FALSE(fs::exists(ex("a")));
  EXPECT_EQ(empezar("c"), "");
}

namespace {

// Verdadero si el proceso pid tiene ruta abierta.
bool tieneAbierto(pid_t pid, const std::string& ruta) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (fs::read_symlink(e.path(), ec) == fs::path(ruta)) return true;
  return false;
}

// Toma un candado OFD de escritura sobre fd; verdadero si lo tomó.
bool tomarOFD(int fd) {
  struct flock f {};
  f.l_type = F_WRLCK;
  f.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &f) == 0;
}

}  // namespace

TEST_F(CandadoExportacion, UnCandadoQueCambiaDeArchivoAlTomarloNoCuentaComoTomado) {
  // Con exportar detenido tras su primer fcntl con el candado ya abierto, otro proceso borra ese
  // archivo, crea uno nuevo y lo toma: el candado que tome exportar queda en un archivo que ya no
  // ve nadie, y debe notarlo.
  DescriptorArchivo otro;
  bool cambiado = false;
  Traza t = trazar(
      {"-accion", "exportar", "-db", "a", "-modulos", "general", "-password", "p"}, dir.ruta(),
      [&](pid_t pid) {
        if (cambiado || !tieneAbierto(pid, ex(".exportacion.candado"))) return;
        cambiado = true;
        fs::remove(ex(".exportacion.candado"));
        otro = DescriptorArchivo(open(ex(".exportacion.candado").c_str(), O_RDWR | O_CREAT, 0644));
        EXPECT_TRUE(tomarOFD(otro.get()));
      });
  ASSERT_TRUE(cambiado) << "exportar no abrió el candado";
  EXPECT_EQ(t.salida.codigo, 1);
  EXPECT_TRUE(
      coincide(t.salida.error,
               "####/##/## ##:##:## ya hay una exportación en curso en esta carpeta de trabajo\n"))
      << t.salida.error;
  EXPECT_FALSE(fs::exists(ex("estatus.json")));
}

TEST_F(CandadoExportacion, SinCandadoNiBaseEnSuRutaLaExportacionNoSeDaPorCompletada) {
  // Quien borra los dos archivos deja la exportación fuera de la vista de eliminar y estatus.
  struct Caso {
    const char* desc;
    bool borrarCandado, borrarBase, otrosArchivos;  // otrosArchivos: de otra exportación
    bool completa;
  };
  const Caso casos[] = {
      {"todo en su lugar", false, false, false, true},
      {"sin candado, con su base", true, false, false, true},
      {"sin base, con su candado", false, true, false, true},
      {"sin los dos", true, true, false, false},
      {"los de otra exportación en su lugar", true, true, true, false},
  };
  for (const Caso& c : casos) {
    std::string r = enHijo(dir.ruta(), [&c] {
      Estado tomado = tomarCandadoExportacion("a");
      if (!tomado) return "no tomó el candado: " + tomado.mensaje();
      for (auto [borrar, ruta] : {std::pair{c.borrarCandado, "exportaciones/.exportacion.candado"},
                                  std::pair{c.borrarBase, "exportaciones/.exportacion.base"}}) {
        if (!borrar) continue;
        unlink(ruta);
        if (c.otrosArchivos) close(open(ruta, O_RDWR | O_CREAT, 0644));
      }
      Estado e = revisarCandadoExportacion();
      return e ? std::string("completa") : e.mensaje();
    });
    if (c.completa) {
      EXPECT_EQ(r, "completa") << c.desc;
    } else {
      EXPECT_EQ(r,
                "se borraron o reemplazaron exportaciones/.exportacion.candado y "
                "exportaciones/.exportacion.base mientras la exportación corría: otra acción pudo "
                "tocar sus archivos (rutas completas: " +
                    fs::canonical(dir.ruta()).string() + "/exportaciones/.exportacion.candado y " +
                    fs::canonical(dir.ruta()).string() + "/exportaciones/.exportacion.base)")
          << c.desc;
    }
  }
}

namespace {

// Filtro seccomp del hijo: fcntl con F_OFD_GETLK, F_OFD_SETLK o F_OFD_SETLKW falla con ENOLCK,
// como en un sistema de archivos sin candados. Lo demás pasa.
bool sinCandadosOFD() {
#if defined(__x86_64__)
  struct sock_filter filtro[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, F_OFD_GETLK, 0, 2),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, F_OFD_SETLKW, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog programa = {static_cast<unsigned short>(sizeof filtro / sizeof filtro[0]),
                                filtro};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa) == 0;
#else
  return false;
#endif
}

}  // namespace

TEST_F(CandadoExportacion, SinCandadosEnElSistemaDeArchivosSeSigueYLaBitacoraLoDice) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "el filtro seccomp de la prueba es de x86-64";
#endif
  auto correr = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {EXPORTADOR_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    SalidaLimitada r = ejecutarConLimite(argv, dir.ruta(), 30, sinCandadosOFD);
    EXPECT_FALSE(r.colgado);
    EXPECT_NE(r.salida.codigo, 126) << "no se pudo instalar el filtro seccomp";
    return r.salida;
  };
  // La exportación sigue sin candado (sin config.json, hasta su error) y la bitácora lo dice.
  SalidaProceso x =
      correr({"-accion", "exportar", "-db", "a", "-modulos", "general", "-password", "p"});
  EXPECT_EQ(x.codigo, 1);
  std::vector<std::string> log;
  {
    std::istringstream texto(leerArchivo(ex("exportacion.log")));
    for (std::string l; std::getline(texto, l);) log.push_back(l.substr(l.find("] ") + 2));
  }
  ASSERT_EQ(log.size(), 3u) << leerArchivo(ex("exportacion.log"));
  EXPECT_EQ(log[0].rfind("INFO  Iniciando exportación: db=a", 0), 0u) << log[0];
  EXPECT_EQ(log[1],
            "INFO  El sistema de archivos de exportaciones no admite candados (No locks "
            "available): la exportación sigue sin el candado exportaciones/.exportacion.candado");
  EXPECT_EQ(log[2].rfind("ERROR no se pudo leer config.json", 0), 0u) << log[2];

  // Sin candados no se sabe si un "EN_PROCESO" vive: se informa como está y no es un error.
  const std::string registro = "{\"db\":\"a\",\"estatus\":\"EN_PROCESO\",\"mensaje\":\"m\"}";
  escribirArchivo(ex("estatus.json"), registro);
  SalidaProceso st = correr({"-accion", "estatus"});
  EXPECT_EQ(st.codigo, 0) << st.error;
  EXPECT_NE(st.salida.find("\"estatus\": \"EN_PROCESO\""), std::string::npos) << st.salida;
  EXPECT_EQ(leerArchivo(ex("estatus.json")), registro);

  // Eliminar sigue sin candado de mantenimiento.
  SalidaProceso el = correr({"-accion", "eliminar", "-db", "a"});
  EXPECT_EQ(el.codigo, 0) << el.error;
  EXPECT_FALSE(fs::exists(ex("a")));
}

/*
 * Runs programs and callbacks in child processes and handles the temporary folders and whole-file
 * reads and writes that tests need. The ejecutar variants end in ejecutarConLimite, with a limit
 * too long to matter, and so share its pipes and exit code rules. enProcesoHijo forks without exec
 * and brings the callback's string back through a pipe. enProcesoSinPrivilegios wraps the callback
 * so that root is dropped inside that child and the test process keeps its own identity.
 */
#include "ayuda/proceso.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ayuda/limite_tiempo.h"

SalidaProceso ejecutar(const std::string& programa, const std::vector<std::string>& args,
                       const std::string& cwd) {
  std::vector<std::string> argv{programa};
  argv.insert(argv.end(), args.begin(), args.end());
  constexpr double kSinLimite = 1e9;  // unos 30 años
  return ejecutarConLimite(argv, cwd, kSinLimite).salida;
}

SalidaProceso ejecutarExportador(const std::vector<std::string>& args, const std::string& cwd) {
  return ejecutar(EXPORTADOR_BIN, args, cwd);
}

SalidaProceso ejecutarShell(const std::string& linea, const std::string& cwd) {
  return ejecutar("/bin/bash", {"-c", linea}, cwd);
}

CarpetaTemporal::CarpetaTemporal() {
  std::string plantilla = (std::filesystem::temp_directory_path() / "exportador-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so afterwards plantilla holds the real path.
  if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
  ruta_ = plantilla;
}

// Directories regain owner permissions before the increment that descends into them, since
// remove_all can't empty a directory it may not enter or write. Errors go to ec because a
// destructor must not throw.
CarpetaTemporal::~CarpetaTemporal() {
  std::error_code ec;
  // devuelve permisos por si una prueba los quitó
  for (auto it = std::filesystem::recursive_directory_iterator(
           ruta_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // permissions follows symbolic links, so a link must be skipped or the mode of a directory
    // outside the folder would change.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(ruta_, ec);
}

void escribirArchivo(const std::string& ruta, const std::string& contenido) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << contenido;
  if (!f) throw std::runtime_error("no se pudo escribir " + ruta);
}

std::string leerArchivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string dirFuente() {
  return DIR_FUENTE;
}

std::string enProcesoHijo(const std::function<std::string()>& fn) {
  int tubo[2];
  if (pipe(tubo) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(tubo[0]);
    const std::string r = fn();
    // write may take only part of a long string, so each turn goes on from hecho.
    for (std::size_t hecho = 0; hecho < r.size();) {
      ssize_t k = write(tubo[1], r.data() + hecho, r.size() - hecho);
      if (k <= 0) _exit(2);
      hecho += static_cast<std::size_t>(k);
    }
    _exit(0);
  }
  // Without this close, read would never return 0 and the loop would not end.
  close(tubo[1]);
  std::string r;
  char buf[4096];
  for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) != 0;) {
    if (n > 0) r.append(buf, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(tubo[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return "el proceso hijo no terminó bien";
  return r;
}

std::string enProcesoSinPrivilegios(const std::function<std::string()>& fn) {
  return enProcesoHijo([&] {
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      return std::string("setuid falló");
    return fn();
  });
}

bool esRoot() {
  return geteuid() == 0;
}

#include "util/apertura_propia.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Qué es lo que hay en la ruta, dicho para una persona.
const char* clase(mode_t modo) {
  if (S_ISLNK(modo)) return "un enlace simbólico";
  if (S_ISDIR(modo)) return "una carpeta";
  if (S_ISFIFO(modo)) return "un FIFO";
  if (S_ISSOCK(modo)) return "un socket";
  return "un dispositivo";
}

std::string noRegular(mode_t modo) {
  return std::string("no es un archivo regular (es ") + clase(modo) + ")";
}

// Nombre del usuario uid, o su número si no tiene.
std::string nombreDeUsuario(uid_t uid) {
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* r = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &r) == 0 && r && r->pw_name) return r->pw_name;
  return "el usuario " + std::to_string(uid);
}

AperturaPropia falla(int err, std::string motivo) {
  AperturaPropia a;
  a.err = err;
  a.motivo = std::move(motivo);
  return a;
}

// La falla de open(2) con err; lo que hay en la ruta lo explica mejor si no es un archivo regular
// (ELOOP de O_NOFOLLOW, ENXIO de un FIFO sin lector o de un socket) o si es de otro usuario.
AperturaPropia fallaDeOpen(const std::string& ruta, int err) {
  struct stat st;
  const bool hay = lstat(ruta.c_str(), &st) == 0;
  if (hay && !S_ISREG(st.st_mode)) return falla(0, noRegular(st.st_mode));
  std::string motivo = std::strerror(err);
  if ((err == EACCES || err == EPERM) && hay && st.st_uid != geteuid())
    motivo += " (el archivo es de " + nombreDeUsuario(st.st_uid) + ")";
  return falla(err, motivo);
}

}  // namespace

AperturaPropia abrirArchivoPropio(const std::string& ruta, int flags, unsigned modo) {
  // Lo que ya está y no es regular no se abre: abrir un dispositivo puede tener efectos.
  struct stat st;
  if (lstat(ruta.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return falla(0, noRegular(st.st_mode));
  // Si cambió desde lstat: O_NOFOLLOW rechaza un enlace y O_NONBLOCK no espera a un FIFO.
  AperturaPropia a;
  a.fd = DescriptorArchivo(
      open(ruta.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(modo)));
  if (!a.fd.abierto()) return fallaDeOpen(ruta, errno);
  if (fstat(a.fd.get(), &st) != 0) return falla(errno, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return falla(0, noRegular(st.st_mode));
  const int estado = fcntl(a.fd.get(), F_GETFL);
  if (estado < 0 || fcntl(a.fd.get(), F_SETFL, estado & ~O_NONBLOCK) != 0)
    return falla(errno, std::strerror(errno));
  return a;
}

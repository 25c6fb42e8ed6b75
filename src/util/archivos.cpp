/*
 * Reads, writes and replaces whole files and manages folders through system calls, returning
 * failures as text that names the operation and the path. Replacement fills a sibling temporary
 * through escribirTodoEnFd, closes it and renames it over the destination, so whoever opens that
 * path finds either the old content or the new. TemporalABorrar unlinks the temporary on early
 * returns until conservar disarms it.
 */
#include "util/archivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "util/descriptor_archivo.h"

namespace {

// Borra el archivo temporal al salir del ámbito, salvo que ya se haya renombrado.
class TemporalABorrar {
 public:
  explicit TemporalABorrar(std::string ruta) : ruta_(std::move(ruta)) {}
  ~TemporalABorrar() {
    if (!ruta_.empty()) unlink(ruta_.c_str());
  }
  TemporalABorrar(const TemporalABorrar&) = delete;
  TemporalABorrar& operator=(const TemporalABorrar&) = delete;
  const std::string& ruta() const { return ruta_; }
  void conservar() { ruta_.clear(); }

 private:
  std::string ruta_;
};

// ".<nombre>.<pid>" junto a ruta; el nombre se recorta para no pasar de NAME_MAX.
std::string rutaTemporal(const std::string& ruta) {
  std::size_t barra = ruta.rfind('/');
  std::size_t ini = barra == std::string::npos ? 0 : barra + 1;
  std::string sufijo(1, '.');
  sufijo += std::to_string(getpid());
  std::string tmp = ruta.substr(0, ini);
  tmp += '.';
  // The dot, the trimmed name and the suffix must fit in NAME_MAX: with 255 and pid 1234 the
  // suffix takes 5 bytes, leaving 249 for the name.
  tmp.append(ruta, ini, NAME_MAX - 1 - sufijo.size());
  tmp += sufijo;
  return tmp;
}

}  // namespace

std::string errorSistema(const char* op, const std::string& ruta, int err) {
  return std::string(op) + " " + ruta + ": " + std::strerror(err);
}

Estado escribirTodoEnFd(int fd, std::string_view datos, const std::string& ruta) {
  std::size_t hecho = 0;
  while (hecho < datos.size()) {
    ssize_t n = write(fd, datos.data() + hecho, datos.size() - hecho);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{errorSistema("write", ruta, errno)};
    }
    // Without progress the loop would never end, so a zero-byte write counts as an I/O error.
    if (n == 0) return Error{errorSistema("write", ruta, EIO)};
    hecho += static_cast<std::size_t>(n);
  }
  return exito();
}

Estado reemplazarArchivo(const std::string& ruta, std::string_view datos, unsigned modo) {
  struct stat st;
  if (stat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return Error{errorSistema("open", ruta, EISDIR)};
  // Declared before fd, so on an early return the descriptor closes first and the name is unlinked
  // afterwards.
  TemporalABorrar tmp(rutaTemporal(ruta));
  unlink(tmp.ruta().c_str());  // uno que dejó un proceso anterior con el mismo pid
  DescriptorArchivo fd(
      open(tmp.ruta().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(modo)));
  if (!fd.abierto()) {
    int e = errno;
    tmp.conservar();  // no se creó: no hay nada que borrar
    return Error{errorSistema("open", ruta, e)};
  }
  Estado escrito = escribirTodoEnFd(fd.get(), datos, ruta);
  if (!escrito) return escrito;
  // Closing comes before the rename because close can still report a write error, and ruta must
  // then keep its old content.
  if (int e = fd.cerrar(); e != 0) return Error{errorSistema("close", ruta, e)};
  if (rename(tmp.ruta().c_str(), ruta.c_str()) != 0)
    return Error{errorSistema("rename", ruta, errno)};
  tmp.conservar();
  return exito();
}

Resultado<std::string> leerArchivoCompleto(const std::string& ruta) {
  DescriptorArchivo fd(open(ruta.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.abierto()) return Error{errorSistema("open", ruta, errno)};
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Error{errorSistema("stat", ruta, errno)};
  if (S_ISDIR(st.st_mode)) return Error{errorSistema("read", ruta, EISDIR)};
  std::string datos;
  // The size is only a hint to avoid reallocations; the loop reads until end of file, even if the
  // file grows or reports size 0.
  datos.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{errorSistema("read", ruta, errno)};
    }
    if (n == 0) break;
    datos.append(buf, static_cast<std::size_t>(n));
  }
  return datos;
}

Estado crearCarpetas(const std::string& ruta, unsigned modo) {
  // Lo común: solo falta la última carpeta, o ya está.
  if (mkdir(ruta.c_str(), static_cast<mode_t>(modo)) == 0) return exito();
  if (errno == EEXIST) {
    struct stat st;
    if (stat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return exito();
    return Error{errorSistema("mkdir", ruta, ENOTDIR)};
  }
  // Creates each prefix in turn: "/a/b" gives "", which is skipped, then "/a" and "/a/b". Prefixes
  // that are already folders, or links to them, are accepted.
  std::string parcial;
  std::size_t i = 0;
  while (i <= ruta.size()) {
    std::size_t j = ruta.find('/', i);
    if (j == std::string::npos) j = ruta.size();
    parcial = ruta.substr(0, j);
    i = j + 1;
    if (parcial.empty()) continue;
    if (mkdir(parcial.c_str(), static_cast<mode_t>(modo)) != 0) {
      int e = errno;
      struct stat st;
      if (e == EEXIST && stat(parcial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      // Something other than a folder holds this name, so the error says that instead of "File
      // exists".
      if (e == EEXIST) e = ENOTDIR;
      return Error{errorSistema("mkdir", parcial, e)};
    }
  }
  return exito();
}

Estado eliminarTodo(const std::string& ruta) {
  std::error_code ec;
  std::filesystem::remove_all(ruta, ec);
  if (ec) return Error{"unlinkat " + ruta + ": " + ec.message()};
  return exito();
}

bool existeAlgo(const std::string& ruta) {
  struct stat st;
  // lstat doesn't follow links, so a broken one still counts as present.
  return lstat(ruta.c_str(), &st) == 0;
}

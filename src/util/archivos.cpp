#include "util/archivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

Resultado<std::string> leerArchivoCompleto(const std::string& ruta) {
  int fd = open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{"open " + ruta + ": " + std::strerror(errno)};
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return Error{"read " + ruta + ": " + std::strerror(EISDIR)};
  }
  std::string datos;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      close(fd);
      return Error{"read " + ruta + ": " + std::strerror(e)};
    }
    if (n == 0) break;
    datos.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return datos;
}

Estado crearCarpetas(const std::string& ruta) {
  std::string parcial;
  std::size_t i = 0;
  while (i <= ruta.size()) {
    std::size_t j = ruta.find('/', i);
    if (j == std::string::npos) j = ruta.size();
    parcial = ruta.substr(0, j);
    i = j + 1;
    if (parcial.empty()) continue;
    if (mkdir(parcial.c_str(), 0755) != 0) {
      int e = errno;
      struct stat st;
      if (e == EEXIST && stat(parcial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      if (e == EEXIST) e = ENOTDIR;
      return Error{"mkdir " + parcial + ": " + std::strerror(e)};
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

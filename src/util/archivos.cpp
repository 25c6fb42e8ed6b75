/*
 * Replaces, reads, creates, checks and deletes files and folders by path. Replacement goes through
 * a temporary that is renamed at the end, and reading hands an open descriptor to leerCompleto.
 * Failures come back as an Error naming the operation and the path.
 */
#include "util/archivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "util/archivo_temporal.h"
#include "util/descriptor_archivo.h"
#include "util/ruta_completa.h"

Estado reemplazarArchivo(const std::string& ruta, std::string_view datos, unsigned modo) {
  Resultado<ArchivoTemporal> tmp = ArchivoTemporal::crear(ruta, modo, RegistroTemporal::fuera);
  if (!tmp) return tmp.error();
  Estado escrito = escribirTodoEnFd(tmp.valor().fd(), datos, ruta);
  // Returning here destroys tmp, whose destructor unlinks the temporary, so ruta is untouched.
  if (!escrito) return escrito;
  return tmp.valor().confirmar(ruta, modo);
}

Resultado<std::string> leerArchivoCompleto(const std::string& ruta) {
  DescriptorArchivo fd(open(ruta.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.abierto()) return Error{errorSistema("open", ruta, errno)};
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Error{errorSistema("stat", ruta, errno)};
  if (S_ISDIR(st.st_mode)) return Error{errorSistema("read", ruta, EISDIR)};
  std::string datos;
  // The size is only a reservation; leerCompleto reads until end of file, even if the file has
  // grown.
  datos.reserve(static_cast<std::size_t>(st.st_size));
  if (Estado e = leerCompleto(fd.get(), datos, ruta); !e) return e.error();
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
  // Any other failure, such as a missing parent, leads to creating each prefix in turn: "/a/b"
  // gives "" (skipped), "/a" and "/a/b". An error then names the prefix that failed.
  std::string parcial;
  std::size_t i = 0;
  while (i <= ruta.size()) {
    std::size_t j = ruta.find('/', i);
    if (j == std::string::npos) j = ruta.size();
    parcial = ruta.substr(0, j);
    i = j + 1;
    if (parcial.empty()) continue;
    if (mkdir(parcial.c_str(), static_cast<mode_t>(modo)) != 0) {
      // Saved first because stat may overwrite errno.
      int e = errno;
      struct stat st;
      if (e == EEXIST && stat(parcial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      if (e == EEXIST) e = ENOTDIR;
      return Error{errorSistema("mkdir", parcial, e)};
    }
  }
  return exito();
}

Estado eliminarTodo(const std::string& ruta) {
  std::error_code ec;
  std::filesystem::remove_all(ruta, ec);
  if (ec) return Error{conRutaCompleta("unlinkat " + ruta + ": " + ec.message(), ruta)};
  return exito();
}

bool existeAlgo(const std::string& ruta) {
  struct stat st;
  return lstat(ruta.c_str(), &st) == 0;
}

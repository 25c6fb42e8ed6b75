#include "zip/generar_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "util/archivos.h"
#include "util/formato.h"
#include "zip/compresion_paralela.h"
#include "util/descriptor_archivo.h"
#include "zip/recorrido.h"

namespace {

constexpr std::size_t kBufferLectura = 65536;

}  // namespace

std::string nombreEntradaZip(const std::string& prefijo, const std::string& rel) {
  return rel.empty() ? prefijo : prefijo + "/" + rel;
}

bool entradaNecesitaZip64(const std::string& ruta) {
  struct stat st;
  return stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         necesitaZip64(static_cast<std::uint64_t>(st.st_size));
}

int hilosZipPorOmision() {
  unsigned n = std::thread::hardware_concurrency();
  return n >= 2 ? 2 : 1;
}

Estado agregarCarpetaAlZip(EscritorZip& w, const std::string& origen, const std::string& prefijo,
                           const std::string& password) {
  if (w.hilos() > 1) return agregarCarpetaEnParalelo(w, origen, prefijo, password, w.hilos());

  RecorridoCarpeta recorrido(origen);
  PasoRecorrido paso;
  std::vector<std::uint8_t> buf(kBufferLectura);
  while (recorrido.siguiente(paso)) {
    if (!paso.error.empty()) return Error{paso.error};
    if (paso.esCarpeta) continue;
    Estado e = w.crearEntrada(nombreEntradaZip(prefijo, paso.rel), password,
                              entradaNecesitaZip64(paso.ruta));
    if (!e) return e;
    DescriptorArchivo archivo(open(paso.ruta.c_str(), O_RDONLY | O_CLOEXEC));
    if (!archivo.abierto()) return Error{errorSistema("open", paso.ruta, errno)};
    posix_fadvise(archivo.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    for (;;) {
      ssize_t n = read(archivo.get(), buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error{errorSistema("read", paso.ruta, errno)};
      }
      if (n == 0) break;
      e = w.escribir(buf.data(), static_cast<std::size_t>(n));
      if (!e) return e;
    }
  }
  return exito();
}

Estado generarZIP(const std::string& baseDir, const std::string& dbName,
                  const std::string& rutaCliente, const std::string& password) {
  return generarZIP(baseDir, dbName, rutaCliente, password, hilosZipPorOmision());
}

Estado generarZIP(const std::string& baseDir, const std::string& dbName,
                  const std::string& rutaCliente, const std::string& password, int hilos) {
  const std::string nombreZip = dbName + ".zip";
  const std::string zipPath = "exportaciones/" + nombreZip;
  DescriptorArchivo archivo(open(zipPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!archivo.abierto()) {
    std::string causa = errorSistema("open", zipPath, errno);
    return Error{formatear("no se pudo crear %s: %s", nombreZip.c_str(), causa.c_str())};
  }
  Estado resultado = exito();
  {
    EscritorZip w(archivo.get(), zipPath, hilos);
    resultado = agregarCarpetaAlZip(w, baseDir, dbName + "_Registros", password);
    if (resultado && !rutaCliente.empty()) {
      resultado = agregarCarpetaAlZip(w, rutaCliente, dbName + "_Archivos", password);
    }
    // Se termina el archivo aunque el recorrido haya fallado; el error del recorrido manda.
    Estado fin = w.cerrar();
    if (resultado) resultado = fin;
  }
  int errCierre = archivo.cerrar();
  if (errCierre != 0 && resultado) {
    resultado = Error{errorSistema("close", zipPath, errCierre)};
  }
  if (!resultado) unlink(zipPath.c_str());
  return resultado;
}

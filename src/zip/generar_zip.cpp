#include "zip/generar_zip.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "util/archivos.h"
#include "util/descriptor_archivo.h"
#include "util/formato.h"
#include "zip/compresion_paralela.h"
#include "zip/compresion_un_hilo.h"
#include "zip/escritor_zip.h"

namespace {

// Agrega cada archivo bajo origen a w con el prefijo de nombre prefijo, en el orden del recorrido,
// en uno o varios hilos según w; devuelve el primer error.
Estado agregarCarpetaAlZip(EscritorZip& w, const std::string& origen, const std::string& prefijo,
                           const std::string& password) {
  if (w.hilos() > 1) return agregarCarpetaEnParalelo(w, origen, prefijo, password, w.hilos());
  return agregarCarpetaEnUnHilo(w, origen, prefijo, password);
}

}  // namespace

int hilosZipPorOmision() {
  unsigned n = std::thread::hardware_concurrency();
  return n >= 2 ? 2 : 1;
}

Estado generarZIP(const std::string& baseDir, const std::string& dbName,
                  const std::string& rutaCliente, const std::string& password) {
  return generarZIP(baseDir, dbName, rutaCliente, password, hilosZipPorOmision());
}

Estado generarZIP(const std::string& baseDir, const std::string& dbName,
                  const std::string& rutaCliente, const std::string& password, int hilos,
                  bool viaRapida) {
  const std::string nombreZip = dbName + ".zip";
  const std::string zipPath = "exportaciones/" + nombreZip;
  DescriptorArchivo archivo(open(zipPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!archivo.abierto()) {
    std::string causa = errorSistema("open", zipPath, errno);
    return Error{formatear("no se pudo crear %s: %s", nombreZip.c_str(), causa.c_str())};
  }
  Estado resultado = exito();
  {
    EscritorZip w(archivo.get(), zipPath, hilos, viaRapida);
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

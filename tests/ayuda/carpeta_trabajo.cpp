/*
 * Moves the process into a temporary folder for the lifetime of an object, and writes and names
 * sample files. The working directory belongs to the whole process, so other threads see the
 * change too.
 */
#include "ayuda/carpeta_trabajo.h"

#include <filesystem>

CarpetaDeTrabajo::CarpetaDeTrabajo() {
  previa_ = std::filesystem::current_path().string();
  std::filesystem::current_path(tmp_.ruta());
}

CarpetaDeTrabajo::~CarpetaDeTrabajo() {
  // With an error_code, a failed return to the previous folder does not throw out of the
  // destructor, which would end the process.
  std::error_code ec;
  std::filesystem::current_path(previa_, ec);
}

void crearArchivo(const std::string& ruta, const std::string& contenido) {
  std::filesystem::path p(ruta);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  escribirArchivo(ruta, contenido);
}

std::string rutaCompletaEn(const std::string& relativa, const std::string& carpeta) {
  // Only the folder is resolved through its links; relativa is appended untouched, so the file
  // itself need not exist.
  const std::filesystem::path base = std::filesystem::canonical(
      carpeta.empty() ? std::filesystem::current_path() : std::filesystem::path(carpeta));
  return " (ruta completa: " + (base / relativa).string() + ")";
}

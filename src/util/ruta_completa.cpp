/*
 * Makes a relative path absolute by joining it to the current folder and appends it to error
 * messages.
 */
#include "util/ruta_completa.h"

#include <filesystem>
#include <system_error>

std::string rutaCompleta(const std::string& ruta) {
  if (ruta.empty() || ruta[0] == '/') return "";
  std::error_code ec;
  const std::filesystem::path actual = std::filesystem::current_path(ec);
  if (ec || actual.empty()) return "";
  // Purely textual, so the file need not exist and links are not resolved: "../c" from "/a/b"
  // gives "/a/c".
  return (actual / ruta).lexically_normal().string();
}

std::string conRutaCompleta(std::string mensaje, const std::string& ruta) {
  const std::string completa = rutaCompleta(ruta);
  if (completa.empty() || mensaje.find(completa) != std::string::npos) return mensaje;
  return mensaje + " (ruta completa: " + completa + ")";
}

/*
 * Changes the process's working folder for the life of an object, builds repeatable test contents,
 * and runs functions in a child process without root privileges.
 */
#include "ayuda/zip_pruebas.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

CarpetaDeTrabajo::CarpetaDeTrabajo() {
  previa_ = std::filesystem::current_path().string();
  std::filesystem::current_path(tmp_.ruta());
}

CarpetaDeTrabajo::~CarpetaDeTrabajo() {
  // The error_code overload keeps the destructor from throwing. This body runs before tmp_ is
  // destroyed, so the process has already left the temporary folder by then.
  std::error_code ec;
  std::filesystem::current_path(previa_, ec);
}

std::string bytesAleatorios(std::size_t n, unsigned semilla) {
  std::mt19937_64 gen(semilla);
  std::string s(n, '\0');
  // Each draw supplies 8 bytes, low byte first; for n = 10 the second draw supplies just 2.
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t v = gen();
    for (std::size_t k = 0; k < 8 && i + k < n; k++) s[i + k] = static_cast<char>(v >> (8 * k));
  }
  return s;
}

std::string textoRepetido(std::size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; i++) {
    s += "Paciente " + std::to_string(i) + ": consulta de control, presión arterial normal.\n";
  }
  // Cuts to exactly n bytes, which may split the last line or even the two-byte ó.
  s.resize(n);
  return s;
}

std::string rutaUnicodeEsperada(const std::string& nombre) {
  auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (std::all_of(nombre.begin(), nombre.end(), ascii)) return "";
  auto le = [](std::uint32_t x, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s.push_back(static_cast<char>(x >> (8 * i)));
    return s;
  };
  auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(nombre.data()), static_cast<uInt>(nombre.size())));
  // The size counts one version byte, four CRC bytes and the name: "ñ" is 2 bytes in UTF-8, so it
  // gives 7.
  return le(0x7075, 2) + le(static_cast<std::uint32_t>(5 + nombre.size()), 2) + "\x01" +
         le(crc, 4) + nombre;
}

void crearArchivo(const std::string& ruta, const std::string& contenido) {
  std::filesystem::path p(ruta);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  escribirArchivo(ruta, contenido);
}

bool esRoot() {
  return geteuid() == 0;
}

std::string enProcesoSinPrivilegios(const std::function<std::string()>& fn) {
  return enProcesoHijo([&] {
    // The group goes first, because after setuid the process could no longer change it. The change
    // stays in the child; the test process keeps its user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      return std::string("setuid falló");
    return fn();
  });
}

// Semillas de los arneses: semillas_fuzz <carpeta> escribe en <carpeta>/crudo un archivo pequeño y
// válido (dos entradas, una con nombre acentuado, y su lista) y el archivo vacío de 22 bytes, en
// <carpeta>/lista su lista y en <carpeta>/sellado unos bytes cualesquiera de 3 KB, para que el
// arnés empiece con varias entradas.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "comun_fuzz.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/formato/lista_sumas.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: semillas_fuzz <carpeta>\n");
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir / "crudo");
  fs::create_directories(dir / "lista");
  fs::create_directories(dir / "sellado");
  const std::string ruta = (dir / "crudo" / "valido.zip").string();
  int fd = open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  Resultado<MaterialAes> m = nuevoMaterial(kClaveFuzz);
  if (fd < 0 || !m) return 1;
  std::string lista;
  {
    EscritorZip w(fd, ruta);
    const std::pair<const char*, std::string> entradas[] = {
        {"db_Registros/1002 Ñoño/Expediente.pdf", std::string(300, 'x')},
        {"db_Archivos/con\\barra.txt", "barra"}};
    for (const auto& [nombre, contenido] : entradas) {
      if (!w.crearEntrada(nombre, m.valor(), ModoEntrada::Deflate) ||
          !w.escribir(contenido.data(), contenido.size()) || !w.terminarEntrada())
        return 1;
      lista += lineaSuma(w.resumenEntrada(w.cuantasEntradas() - 1), nombre);
    }
    if (!w.crearEntrada(kNombreListaSumas, m.valor(), ModoEntrada::Deflate) ||
        !w.escribir(lista.data(), lista.size()) || !w.cerrar())
      return 1;
  }
  close(fd);
  std::ofstream(dir / "crudo" / "vacio.zip", std::ios::binary)
      << std::string("PK\x05\x06", 4) << std::string(18, '\0');
  std::ofstream(dir / "lista" / "lista.txt", std::ios::binary) << '\x07' << lista;
  std::string cualesquiera(3072, '\0');
  std::uint32_t x = 12345;
  for (char& c : cualesquiera) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  std::ofstream(dir / "sellado" / "semilla.bin", std::ios::binary) << cualesquiera;
  return 0;
}

/*
 * Runs the exporter in a temporary folder and reads back what it left there: status, log, file
 * tree, PDF text and ZIP listing. prepararCarpetaExportar has to come before correrExportar,
 * because the run uses that folder as its working directory. The checks are non-fatal gtest
 * expectations, so a malformed line or a failed tool marks the test as failed while the helper
 * still returns what it collected.
 */
#include "ayuda/corrida_exportar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "ayuda/base_prueba.h"
#include "ayuda/patron.h"
#include "ayuda/pdf_herramientas.h"

void prepararCarpetaExportar(const CarpetaTemporal& dir, const std::string& extraConfig) {
  escribirArchivo(dir.en("config.json"), configPrueba(extraConfig));
  std::filesystem::create_directory_symlink(dirFuente() + "/assets", dir.en("assets"));
}

SalidaProceso correrExportar(const CarpetaTemporal& dir, const std::string& db,
                             const std::string& modulos, const std::string& password,
                             const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"-accion",  "exportar", "-db",       db,
                                   "-modulos", modulos,    "-password", password};
  args.insert(args.end(), extra.begin(), extra.end());
  return ejecutarExportador(args, dir.ruta());
}

nlohmann::json estatusJson(const CarpetaTemporal& dir) {
  std::string texto = leerArchivo(dir.en("exportaciones/estatus.json"));
  // With exceptions turned off, invalid JSON gives a discarded value, and the check below can show
  // the raw text in the failure.
  nlohmann::json j = nlohmann::json::parse(texto, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << texto;
  return j;
}

std::vector<std::string> lineasBitacora(const CarpetaTemporal& dir) {
  std::vector<std::string> r;
  std::stringstream ss(leerArchivo(dir.en("exportaciones/exportacion.log")));
  std::string l;
  while (std::getline(ss, l)) {
    EXPECT_TRUE(coincide(l, "[####-##-## ##:##:##] *")) << l;
    // The prefix takes 22 characters, 21 for the bracketed time and one for the space. A line no
    // longer than that is kept whole, which also keeps substr within range.
    r.push_back(l.size() > 22 ? l.substr(22) : l);
  }
  return r;
}

std::vector<std::string> archivosBajo(const std::string& raiz) {
  // Running find on "." from inside raiz makes each path start with "./", the two characters
  // removed below. By default find does not follow links, so a link to a folder is listed as one
  // entry and its contents are not.
  SalidaProceso s = ejecutar("/usr/bin/find", {".", "!", "-type", "d"}, raiz);
  EXPECT_EQ(s.codigo, 0) << s.error;
  std::vector<std::string> r;
  std::stringstream ss(s.salida);
  std::string l;
  while (std::getline(ss, l)) r.push_back(l.substr(2));  // sin "./"
  std::sort(r.begin(), r.end());
  return r;
}

std::map<std::string, std::string> textosExportacion(const CarpetaTemporal& dir,
                                                     const std::string& base) {
  std::map<std::string, std::string> r;
  const std::string raiz = dir.en("exportaciones/" + base);
  for (const std::string& a : archivosBajo(raiz)) {
    // The length test must come first, because a.size() - 4 would wrap around for a shorter name.
    if (a.size() < 4 || a.compare(a.size() - 4, 4, ".pdf") != 0) continue;
    std::string t = textoPDF(raiz + "/" + a);
    // Replacing the name makes texts exported from differently named databases comparable.
    for (std::size_t i = t.find(base); i != std::string::npos; i = t.find(base, i))
      t.replace(i, base.size(), "<base>");
    r[a] = t;
  }
  return r;
}

std::uint64_t bytesBajo(const std::string& raiz) {
  // The %s format gives the length in bytes, not the disk blocks in use, so the total does not
  // depend on the file system's block size.
  SalidaProceso s = ejecutar("/usr/bin/find", {".", "!", "-type", "d", "-printf", "%s\n"}, raiz);
  EXPECT_EQ(s.codigo, 0) << s.error;
  std::uint64_t total = 0;
  std::stringstream ss(s.salida);
  std::uint64_t n;
  while (ss >> n) total += n;
  return total;
}

std::vector<std::string> entradasZip(const std::string& zip, const std::string& clave) {
  SalidaProceso s =
      ejecutar("/usr/bin/env", {"LC_ALL=C.UTF-8", "7zz", "l", "-slt", "-p" + clave, zip}, ".");
  EXPECT_EQ(s.codigo, 0) << s.salida << s.error;
  std::vector<std::string> r;
  std::stringstream ss(s.salida);
  std::string l;
  bool primera = true;  // la primera "Path = " es la del archivo mismo
  while (std::getline(ss, l)) {
    if (l.rfind("Path = ", 0) != 0) continue;
    if (!primera) r.push_back(l.substr(7));
    primera = false;
  }
  return r;
}

bool esDiagnostico(const std::string& error, const std::string& mensaje) {
  // The time stamp and its trailing space take 20 characters. The rest must equal the message plus
  // one newline, so any additional output makes this false.
  return error.size() > 20 && coincide(error.substr(0, 20), "####/##/## ##:##:## ") &&
         error.substr(20) == mensaje + "\n";
}

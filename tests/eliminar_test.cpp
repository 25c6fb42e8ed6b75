// Acción eliminar: borra la exportación de una base y nada más.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "ayuda/montaje.h"
#include "ayuda/proceso.h"

namespace fs = std::filesystem;

// Matching is by exact name: cli_registros.zip goes, but cli_ARCHIVOS.zip stays. The folder
// cli.zip.d shows that sharing a prefix with cli.zip is not enough to be removed.
TEST(Eliminar, BorraCarpetaYZipsDeLaBaseYNadaMas) {
  CarpetaTemporal dir;
  auto ex = [&](const std::string& n) { return dir.en("exportaciones/" + n); };
  fs::create_directories(ex("cli/Agenda"));
  escribirArchivo(ex("cli/Agenda/CitasAgendadas.pdf"), "%PDF");
  for (const char* n : {"cli.zip", "cli_Registros.zip", "cli_Archivos.zip", "cli_registros.zip"})
    escribirArchivo(ex(n), "zip");
  fs::create_directories(ex("cli.zip.d"));
  escribirArchivo(ex("otra.zip"), "zip");
  escribirArchivo(ex("cli_ARCHIVOS.zip"), "zip");
  escribirArchivo(ex("estatus.json"), "{\"estatus\":\"COMPLETADO\"}");
  fs::create_directories(ex("otra"));

  SalidaProceso r = ejecutarExportador({"-accion", "eliminar", "-db", "cli"}, dir.ruta());
  EXPECT_EQ(r.codigo, 0);
  // Standard output is compared whole: one line of compact JSON and its line break, with nothing
  // else for a caller to skip.
  EXPECT_EQ(r.salida, "{\"db\":\"cli\",\"success\":true}\n");
  EXPECT_EQ(r.error, "");
  for (const char* n :
       {"cli", "cli.zip", "cli_Registros.zip", "cli_Archivos.zip", "cli_registros.zip"})
    EXPECT_FALSE(fs::exists(ex(n))) << n;
  for (const char* n : {"cli.zip.d", "otra.zip", "cli_ARCHIVOS.zip", "otra", "estatus.json"})
    EXPECT_TRUE(fs::exists(ex(n))) << n;

  // el estatus sigue describiendo la última exportación
  SalidaProceso e = ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  EXPECT_NE(e.salida.find("\"estatus\": \"COMPLETADO\""), std::string::npos);
}

// Here not even the exportaciones folder exists. Deleting what is already absent gives the same
// answer as a real deletion, so the action can be repeated.
TEST(Eliminar, BaseNuncaExportadaEsExito) {
  CarpetaTemporal dir;
  SalidaProceso r = ejecutarExportador({"-accion", "eliminar", "-db", "nunca"}, dir.ruta());
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.salida, "{\"db\":\"nunca\",\"success\":true}\n");
}

TEST(Eliminar, FallaEnSoloLecturaNombraLaRutaYNoSigue) {
  CarpetaTemporal dir;
  MontajeTmpfs m(dir.en("exportaciones"), 256);
  if (!m.ok()) GTEST_SKIP() << "no se puede montar tmpfs aquí";
  // The content has to be written before the remount, since nothing can be created once the file
  // system is read-only.
  fs::create_directories(dir.en("exportaciones/cli"));
  escribirArchivo(dir.en("exportaciones/cli/a.pdf"), "x");
  escribirArchivo(dir.en("exportaciones/cli.zip"), "x");
  ASSERT_TRUE(m.soloLectura());
  SalidaProceso r = ejecutarExportador({"-accion", "eliminar", "-db", "cli"}, dir.ruta());
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.salida, "");
  // rfind with position 0 tests the beginning of the text: the message must start with the base
  // name, and the rest is left free because it depends on the system error.
  EXPECT_EQ(r.error.rfind("Error al eliminar cli: ", 0), 0u) << r.error;
  EXPECT_EQ(r.error.back(), '\n');
  EXPECT_TRUE(fs::exists(dir.en("exportaciones/cli.zip")));
}

// The same read-only mount seen from the export action: it must end with status 1 when its status
// record cannot be written.
TEST(Eliminar, EstatusNoSePuedeGuardarEnSoloLectura) {
  CarpetaTemporal dir;
  MontajeTmpfs m(dir.en("exportaciones"), 256);
  if (!m.ok()) GTEST_SKIP() << "no se puede montar tmpfs aquí";
  ASSERT_TRUE(m.soloLectura());
  SalidaProceso r = ejecutarExportador(
      {"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p"}, dir.ruta());
  EXPECT_EQ(r.codigo, 1);
  // Searched anywhere in the output, unlike the prefix check of the previous test, since the
  // leading space expects other text before the message.
  EXPECT_NE(r.error.find(" Error al guardar estatus:"), std::string::npos) << r.error;
}

TEST(Eliminar, NoBorraElArchivoDeOtraBaseDeNombreParecido) {
  // cli_Registros.zip es el de la base cli_Registros si su carpeta de reportes está al lado; si
  // no, es un archivo suelto de la exportación de cli.
  struct Caso {
    const char* base;  // la otra base posible
    bool conCarpeta;   // exportaciones/<base>/ existe
    bool seConserva;   // exportaciones/<base>.zip queda tras eliminar cli
  };
  // Each name is tried with and without its folder. With cli_Registros/ present, cli_Registros.zip
  // is kept; without it, the same file is removed together with cli.zip.
  const std::vector<Caso> casos = {
      {"cli_Registros", true, true},  {"cli_Archivos", true, true},
      {"cli_registros", true, true},  {"cli_Registros", false, false},
      {"cli_Archivos", false, false}, {"cli_registros", false, false},
  };
  for (const Caso& c : casos) {
    // A new folder per case, so leftovers of one case cannot decide the next.
    CarpetaTemporal dir;
    auto ex = [&](const std::string& n) { return dir.en("exportaciones/" + n); };
    fs::create_directories(ex("cli"));
    escribirArchivo(ex("cli.zip"), "zip de cli");
    escribirArchivo(ex(std::string(c.base) + ".zip"), "zip");
    if (c.conCarpeta) fs::create_directories(ex(std::string(c.base) + "/Agenda"));
    SalidaProceso r = ejecutarExportador({"-accion", "eliminar", "-db", "cli"}, dir.ruta());
    EXPECT_EQ(r.codigo, 0) << c.base << r.error;
    EXPECT_FALSE(fs::exists(ex("cli.zip"))) << c.base;
    EXPECT_FALSE(fs::exists(ex("cli"))) << c.base;
    EXPECT_EQ(fs::exists(ex(std::string(c.base) + ".zip")), c.seConserva) << c.base;
    // The neighbouring folder must be as it was: kept if it existed, and not created if it did
    // not.
    EXPECT_EQ(fs::exists(ex(c.base)), c.conCarpeta) << c.base;
  }
}

// The names removed have the form .cli.zip.number.number, as in .cli.zip.4242.0 and .cli.zip.1.17.
// Each survivor breaks one condition: another base, a letter in place of the first number, a
// missing second number, or no leading dot.
TEST(Eliminar, BorraElArchivoAMediasDeUnaExportacionMuertaYNadaQueSeLeParezca) {
  CarpetaTemporal dir;
  auto ex = [&](const std::string& n) { return dir.en("exportaciones/" + n); };
  fs::create_directories(dir.en("exportaciones"));
  for (const char* n : {".cli.zip.4242.0", ".cli.zip.1.17"}) escribirArchivo(ex(n), "a medias");
  // otra base, otro nombre, o una carpeta (la exportación de la base ".cli.zip.7.7")
  for (const char* n : {".cli_b.zip.4242.0", ".cli.zip.x.0", ".cli.zip.4242", "cli.zip.4242.0"})
    escribirArchivo(ex(n), "otro");
  // This name does fit the pattern, so it is kept because it is a folder and not a file.
  fs::create_directories(ex(".cli.zip.7.7"));
  SalidaProceso r = ejecutarExportador({"-accion", "eliminar", "-db", "cli"}, dir.ruta());
  EXPECT_EQ(r.codigo, 0) << r.error;
  for (const char* n : {".cli.zip.4242.0", ".cli.zip.1.17"}) EXPECT_FALSE(fs::exists(ex(n))) << n;
  for (const char* n :
       {".cli_b.zip.4242.0", ".cli.zip.x.0", ".cli.zip.4242", "cli.zip.4242.0", ".cli.zip.7.7"})
    EXPECT_TRUE(fs::exists(ex(n))) << n;
}

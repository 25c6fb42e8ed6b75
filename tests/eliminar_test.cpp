// Acción eliminar: borra la exportación de una base y nada más.
#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/montaje.h"
#include "ayuda/proceso.h"

namespace fs = std::filesystem;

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
  fs::create_directories(dir.en("exportaciones/cli"));
  escribirArchivo(dir.en("exportaciones/cli/a.pdf"), "x");
  escribirArchivo(dir.en("exportaciones/cli.zip"), "x");
  ASSERT_TRUE(m.soloLectura());
  SalidaProceso r = ejecutarExportador({"-accion", "eliminar", "-db", "cli"}, dir.ruta());
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.salida, "");
  EXPECT_EQ(r.error.rfind("Error al eliminar cli: ", 0), 0u) << r.error;
  EXPECT_EQ(r.error.back(), '\n');
  EXPECT_TRUE(fs::exists(dir.en("exportaciones/cli.zip")));
}

TEST(Eliminar, EstatusNoSePuedeGuardarEnSoloLectura) {
  CarpetaTemporal dir;
  MontajeTmpfs m(dir.en("exportaciones"), 256);
  if (!m.ok()) GTEST_SKIP() << "no se puede montar tmpfs aquí";
  ASSERT_TRUE(m.soloLectura());
  SalidaProceso r = ejecutarExportador(
      {"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p"}, dir.ruta());
  EXPECT_EQ(r.codigo, 1);
  EXPECT_NE(r.error.find(" Error al guardar estatus:"), std::string::npos) << r.error;
}

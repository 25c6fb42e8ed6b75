// Desde que empieza la salida por error no queda ningún temporal ni se escribe otra línea.
#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/proceso.h"
#include "run/bitacora.h"
#include "util/archivo_temporal.h"
#include "util/archivos.h"

namespace fs = std::filesystem;

// Runs in a child process because borrarTemporalesAbiertos changes the state of the whole process:
// from then on it refuses new temporaries, which would break later tests. The child returns an
// empty string when all went well, or the reason for the failure.
TEST(SalidaPorError, NoSeCreaNiSeConfirmaNingunTemporalYSeBorranLasSalidasAnotadas) {
  CarpetaTemporal dir;
  escribirArchivo(dir.en("b.zip"), "renombrado, sin registro final");
  escribirArchivo(dir.en("c.zip"), "ya vale");
  std::string falla = enProcesoHijo([&]() -> std::string {
    Resultado<ArchivoTemporal> a = ArchivoTemporal::crear(dir.en("a.pdf"), 0640);
    if (!a) return "no se creó el primer temporal";
    borrarSiFalla(dir.en("b.zip"));
    borrarSiFalla(dir.en("c.zip"));
    // Takes c.zip off the list of files to delete, so it must survive while b.zip, still listed,
    // is removed.
    olvidarBorrarSiFalla(dir.en("c.zip"));
    borrarTemporalesAbiertos();
    if (a.valor().confirmar(dir.en("a.pdf"), 0640)) return "se confirmó un temporal tras el error";
    Resultado<ArchivoTemporal> d = ArchivoTemporal::crear(dir.en("d.pdf"), 0640);
    if (d) return "se creó un temporal tras el error";
    if (d.mensaje().find("d.pdf") == std::string::npos) return "error sin nombre: " + d.mensaje();
    return "";
  });
  EXPECT_EQ(falla, "");
  std::vector<std::string> quedan;
  for (const auto& e : fs::directory_iterator(dir.ruta()))
    quedan.push_back(e.path().filename().string());
  // Comparing the whole folder also catches a leftover temporary under any name.
  EXPECT_EQ(quedan, std::vector<std::string>{"c.zip"});
}

// La salida por error escribe su estatus con reemplazarArchivo después de borrar los temporales:
// ese temporal queda fuera del registro, se renombra y no queda nada de él.
TEST(SalidaPorError, ReemplazarArchivoSigueEscribiendoTrasBorrarLosTemporales) {
  CarpetaTemporal dir;
  escribirArchivo(dir.en("estatus.json"), "EN_PROCESO");
  std::string falla = enProcesoHijo([&]() -> std::string {
    Resultado<ArchivoTemporal> a = ArchivoTemporal::crear(dir.en("a.pdf"), 0640);
    if (!a) return "no se creó el temporal";
    borrarTemporalesAbiertos();
    if (Estado e = reemplazarArchivo(dir.en("estatus.json"), "ERROR", 0644); !e)
      return "no se escribió el estatus: " + e.mensaje();
    // Writing the status must not open the registry again: ordinary temporaries are still refused
    // afterwards.
    if (ArchivoTemporal::crear(dir.en("b.pdf"), 0640)) return "se creó un temporal tras el error";
    return "";
  });
  EXPECT_EQ(falla, "");
  EXPECT_EQ(leerArchivo(dir.en("estatus.json")), "ERROR");
  std::vector<std::string> quedan;
  for (const auto& e : fs::directory_iterator(dir.ruta()))
    quedan.push_back(e.path().filename().string());
  EXPECT_EQ(quedan, std::vector<std::string>{"estatus.json"});
}

TEST(SalidaPorError, LaLineaDeErrorFinalEsLaUltimaDeLaBitacora) {
  CarpetaTemporal dir;
  const std::string ruta = dir.en("exportacion.log");
  std::string falla = enProcesoHijo([&]() -> std::string {
    iniciarLog(ruta);
    logInfo("antes");
    // Closes the log for the whole process, so the three calls that follow must leave no trace in
    // the file.
    logErrorFinal("fin");
    logInfo("después");
    logSQL("SELECT 1", {"a"});
    logError("otro error");
    return "";
  });
  EXPECT_EQ(falla, "");
  const std::string texto = leerArchivo(ruta);
  EXPECT_NE(texto.find("] INFO  antes\n"), std::string::npos) << texto;
  // Measures from the first match to the end of the file: it equals the 12 characters of the line
  // only if nothing comes after it.
  EXPECT_EQ(texto.size() - texto.find("] ERROR fin\n"), std::string("] ERROR fin\n").size())
      << texto;
}

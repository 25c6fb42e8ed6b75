// Desde que empieza la salida por error no queda ningún temporal ni se escribe otra línea.
#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/proceso.h"
#include "run/bitacora.h"
#include "util/archivo_temporal.h"
#include "util/archivos.h"

namespace fs = std::filesystem;

TEST(SalidaPorError, NoSeCreaNiSeConfirmaNingunTemporalYSeBorranLasSalidasAnotadas) {
  CarpetaTemporal dir;
  escribirArchivo(dir.en("b.zip"), "renombrado, sin registro final");
  escribirArchivo(dir.en("c.zip"), "ya vale");
  // Runs in a child process because the error exit leaves the process unable to create or confirm
  // temporaries, which would spoil later tests. The child reports by text: empty means that all
  // went well.
  std::string falla = enProcesoHijo([&]() -> std::string {
    Resultado<ArchivoTemporal> a = ArchivoTemporal::crear(dir.en("a.pdf"), 0640);
    if (!a) return "no se creó el primer temporal";
    borrarSiFalla(dir.en("b.zip"));
    borrarSiFalla(dir.en("c.zip"));
    // Noted and then forgotten, so c.zip must survive the deletion that takes b.zip.
    olvidarBorrarSiFalla(dir.en("c.zip"));
    borrarTemporalesAbiertos();
    // The object is still alive, but its temporary is gone: confirming must fail and leave no
    // a.pdf.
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
  // An exact list: besides b.zip, it rules out leftover temporaries under whatever name.
  EXPECT_EQ(quedan, std::vector<std::string>{"c.zip"});
}

TEST(SalidaPorError, LaLineaDeErrorFinalEsLaUltimaDeLaBitacora) {
  CarpetaTemporal dir;
  const std::string ruta = dir.en("exportacion.log");
  // Also in a child, since the final error closes the log for the rest of the process.
  std::string falla = enProcesoHijo([&]() -> std::string {
    iniciarLog(ruta);
    logInfo("antes");
    logErrorFinal("fin");
    logInfo("después");
    logSQL("SELECT 1", {"a"});
    logError("otro error");
    return "";
  });
  EXPECT_EQ(falla, "");
  const std::string texto = leerArchivo(ruta);
  EXPECT_NE(texto.find("] INFO  antes\n"), std::string::npos) << texto;
  // The distance from the error line to the end equals its own length, so the three later calls
  // added nothing.
  EXPECT_EQ(texto.size() - texto.find("] ERROR fin\n"), std::string("] ERROR fin\n").size())
      << texto;
}

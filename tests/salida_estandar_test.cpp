// La salida estándar de las acciones que imprimen: llena o cerrada, el estado es 1 y el error
// estándar lo dice, en lugar de un 0 sin nada impreso que quien la lee tomaría por un éxito.
#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/patron.h"
#include "ayuda/proceso.h"

namespace fs = std::filesystem;

namespace {

// Un destino de la salida estándar, en bash, y el motivo que debe dar el diagnóstico.
struct Destino {
  const char* redireccion;
  const char* motivo;
};

const Destino kDestinos[] = {
    {">/dev/full", "No space left on device"},
    {">&-", "no está abierta para escribir"},
};

}  // namespace

TEST(SalidaEstandar, LlenaOCerradaDaEstado1ConSuDiagnostico) {
  CarpetaTemporal dir;
  // Un archivo válido hecho por 7zz (WinZip AES-256, con su lista): verificar termina con 0.
  fs::create_directories(dir.en("exportaciones"));
  escribirArchivo(dir.en("a.txt"), "hola\n");
  ASSERT_EQ(ejecutarShell("sha256sum a.txt > SHA256SUMS.txt", dir.ruta()).codigo, 0);
  ASSERT_EQ(ejecutar("/usr/bin/7zz",
                     {"a", "-tzip", "-mem=AES256", "-pclave", "exportaciones/db.zip", "a.txt",
                      "SHA256SUMS.txt"},
                     dir.ruta())
                .codigo,
            0);
  const std::vector<std::string> acciones[] = {
      {"-accion", "estatus"},
      {"-accion", "eliminar", "-db", "otra"},
      {"-accion", "verificar", "-db", "db", "-password", "clave"},
      {"--version"},
  };
  for (const auto& args : acciones) {
    std::string linea = std::string("exec ") + EXPORTADOR_BIN;
    for (const std::string& a : args) linea += " " + a;
    // Con una salida que se puede escribir, la acción termina bien e imprime.
    SalidaProceso bien = ejecutarExportador(args, dir.ruta());
    ASSERT_EQ(bien.codigo, 0) << linea << bien.error;
    ASSERT_FALSE(bien.salida.empty()) << linea;
    for (const Destino& d : kDestinos) {
      SalidaProceso r = ejecutarShell(linea + " " + d.redireccion, dir.ruta());
      EXPECT_EQ(r.codigo, 1) << linea << " " << d.redireccion;
      EXPECT_TRUE(coincide(r.error, std::string("####/##/## ##:##:## No se pudo escribir la "
                                                "salida estándar: ") +
                                        d.motivo + "\n"))
          << linea << " " << d.redireccion << ": " << r.error;
    }
  }
}

// Con el error estándar cerrado, el primer archivo que abre la exportación (el candado) no toma su
// lugar: el diagnóstico del error no cae dentro de él.
TEST(SalidaEstandar, ConElErrorEstandarCerradoElDiagnosticoNoCaeEnUnArchivoPropio) {
  CarpetaTemporal dir;
  escribirArchivo(dir.en("config.json"), "{");
  SalidaProceso r = ejecutarShell(std::string("exec ") + EXPORTADOR_BIN +
                                      " -accion exportar -db d -modulos general -password p 2>&-",
                                  dir.ruta());
  EXPECT_EQ(r.codigo, 1);
  int revisados = 0;
  for (const auto& a : fs::directory_iterator(dir.en("exportaciones"))) {
    const std::string nombre = a.path().filename().string();
    if (nombre == "estatus.json" || nombre == "exportacion.log") continue;  // el error va ahí
    ++revisados;
    EXPECT_EQ(leerArchivo(a.path()).find("config.json"), std::string::npos) << nombre;
  }
  EXPECT_GE(revisados, 1);  // al menos el candado
  EXPECT_NE(leerArchivo(dir.en("exportaciones/exportacion.log")).find("] ERROR "),
            std::string::npos);
}

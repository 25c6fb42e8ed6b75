// Permisos de lo que deja una exportación: los reportes en claro y la bitácora solo para el dueño y
// su grupo (carpetas 0750, archivos 0640 antes de la umask); el estatus y el archivo cifrado
// conservan los suyos (0644 y 0666 antes de la umask), que lee el back end de otro usuario.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/no_regulares.h"

namespace fs = std::filesystem;

namespace {

const char* const kBase = "permisos_exportacion";
const char* const kCentral = "permisos_exportacion_central";

// Pone la umask del proceso (la heredan los hijos) y la devuelve al salir del ámbito.
class UmaskDePrueba {
 public:
  explicit UmaskDePrueba(mode_t m) : previa_(umask(m)) {}
  ~UmaskDePrueba() { umask(previa_); }

 private:
  mode_t previa_;
};

class PermisosDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { crearBasesConFixtures(kCentral, {kBase}); }
  static void TearDownTestSuite() {
    for (const char* b : {kBase, kCentral}) borrarBasePrueba(b);
  }
};

}  // namespace

TEST_F(PermisosDB, ArbolYBitacoraPrivadosEstatusYArchivoComoAntes) {
  struct Caso {
    mode_t umask;
    bool bitacoraPrevia;  // una bitácora de otra versión, rw-rw-rw-, ya está en su lugar
    int zip;              // 0666 con la umask
    int exportaciones;    // -1: la carpeta la crea la prueba
  } casos[] = {
      {022, false, 0644, 0755},
      {002, true, 0664, -1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
    CarpetaTemporal dir;
    prepararCarpetaExportar(dir, std::string(",\"central\":\"") + kCentral + "\"");
    if (c.bitacoraPrevia) {
      fs::create_directories(dir.en("exportaciones"));
      escribirArchivo(dir.en("exportaciones/exportacion.log"), "corrida anterior\n");
      ASSERT_EQ(chmod(dir.en("exportaciones/exportacion.log").c_str(), 0666), 0);
    }
    SalidaProceso s;
    {
      UmaskDePrueba m(c.umask);
      s = correrExportar(dir, kBase, "general,expedientes,agenda,caja", "clave");
    }
    ASSERT_EQ(s.codigo, 0) << s.error;

    const std::string base = dir.en(std::string("exportaciones/") + kBase);
    EXPECT_EQ(permisos(base), 0750);
    int carpetas = 0, archivos = 0;
    for (const auto& e : fs::recursive_directory_iterator(base)) {
      const std::string ruta = e.path().string();
      if (e.is_directory()) {
        ++carpetas;
        EXPECT_EQ(permisos(ruta), 0750) << ruta;
      } else {
        ++archivos;
        EXPECT_EQ(permisos(ruta), 0640) << ruta;
      }
    }
    EXPECT_GE(carpetas, 4);   // Agenda y una por paciente
    EXPECT_GE(archivos, 12);  // tres generales, tres de agenda y dos por paciente
    EXPECT_EQ(permisos(dir.en("exportaciones/exportacion.log")), 0640);
    EXPECT_NE(leerArchivo(dir.en("exportaciones/exportacion.log")).find("Generado:"),
              std::string::npos);
    EXPECT_EQ(permisos(dir.en("exportaciones/estatus.json")), 0644);
    EXPECT_EQ(permisos(base + ".zip"), c.zip);
    if (c.exportaciones >= 0) {
      EXPECT_EQ(permisos(dir.en("exportaciones")), c.exportaciones);
    }
  }
}

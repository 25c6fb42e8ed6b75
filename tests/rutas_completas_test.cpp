// Un error sobre un archivo de la carpeta de trabajo conserva su texto y termina con la ruta
// absoluta del archivo, aunque el programa corra en una carpeta dada como ruta relativa.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/patron.h"
#include "ayuda/proceso.h"

namespace fs = std::filesystem;

namespace {

std::string primeraLinea(const std::string& texto) {
  return texto.substr(0, texto.find('\n'));
}

}  // namespace

TEST(RutasCompletas, ElErrorDeUnArchivoDeLaCarpetaDeTrabajoTerminaConSuRutaAbsoluta) {
  struct Caso {
    const char* desc;
    std::vector<std::string> args;
    std::function<void(const std::string&)> preparar;  // recibe la carpeta de trabajo
    const char* archivo;  // el que falló, relativo a la carpeta de trabajo
    std::string inicio;   // el texto de siempre ('#' un dígito, '*' cualquier texto)
    bool enSalida;        // en el "motivo" de la salida estándar, no en el error
  } casos[] = {
      {"exportaciones es un archivo",
       {"-accion", "estatus"},
       [](const std::string& d) { escribirArchivo(d + "/exportaciones", "no soy carpeta"); },
       "exportaciones",
       "####/##/## ##:##:## mkdir exportaciones: Not a directory",
       false},
      {"sin config.json",
       {"-accion", "alcance", "-db", "clinica"},
       nullptr,
       "config.json",
       "Error de configuración: no se pudo leer config.json: open config.json: No such file or "
       "directory",
       false},
      {"config.json que no es JSON",
       {"-accion", "alcance", "-db", "clinica"},
       [](const std::string& d) { escribirArchivo(d + "/config.json", "{\"db\": ["); },
       "config.json",
       "Error de configuración: error al parsear config.json: *",
       false},
      {"candado de exportación que es una carpeta",
       {"-accion", "eliminar", "-db", "clinica"},
       [](const std::string& d) {
         fs::create_directories(d + "/exportaciones/.exportacion.candado");
       },
       "exportaciones/.exportacion.candado",
       "####/##/## ##:##:## no se puede revisar el candado de exportación "
       "exportaciones/.exportacion.candado: no es un archivo regular (es una carpeta)",
       false},
      {"reserva de disco que es una carpeta",
       {"-accion", "exportar", "-db", "clinica", "-modulos", "general", "-password", "clave"},
       [](const std::string& d) {
         fs::create_directories(d + "/exportaciones/.exportacion.reserva");
       },
       "exportaciones/.exportacion.reserva",
       "####/##/## ##:##:## no se puede crear la reserva de disco "
       "exportaciones/.exportacion.reserva: no es un archivo regular (es una carpeta)",
       false},
      {"bitácora que es una carpeta",
       {"-accion", "exportar", "-db", "clinica", "-modulos", "general", "-password", "clave"},
       [](const std::string& d) { fs::create_directories(d + "/exportaciones/exportacion.log"); },
       "exportaciones/exportacion.log",
       "####/##/## ##:##:## No se pudo abrir archivo de log exportaciones/exportacion.log: no es "
       "un archivo regular (es una carpeta)",
       false},
      {"archivo de la exportación que no existe",
       {"-accion", "verificar", "-db", "clinica", "-password", "clave"},
       nullptr,
       "exportaciones/clinica.zip",
       "el archivo no existe",
       true},
  };
  CarpetaDeTrabajo raiz;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.desc);
    // El programa corre en "clinica-<n>", una ruta relativa a la carpeta actual.
    const std::string relativa = "clinica-" + std::to_string(&c - casos);
    fs::create_directories(relativa);
    if (c.preparar) c.preparar(relativa);
    SalidaProceso r = ejecutarExportador(c.args, relativa);
    EXPECT_EQ(r.codigo, 1) << r.salida << r.error;
    const std::string absoluta = fs::canonical(relativa).string() + "/" + c.archivo;
    ASSERT_EQ(absoluta[0], '/');
    const std::string esperada = c.inicio + " (ruta completa: " + absoluta + ")";
    if (c.enSalida) {
      EXPECT_NE(r.salida.find("\"motivo\": \"" + esperada + "\""), std::string::npos) << r.salida;
    } else {
      EXPECT_TRUE(coincide(primeraLinea(r.error), esperada)) << r.error;
    }
  }
}

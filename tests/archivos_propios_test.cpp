// Archivos propios de exportaciones (candados, reserva, bitácora, estatus) que no son lo que el
// programa dejó: un FIFO, un enlace, una carpeta o un archivo de root. Ninguna acción se cuelga, ni
// toca lo que apunta un enlace, ni sigue sin candado: cada una termina con una línea que nombra el
// archivo y su código.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/limite_tiempo.h"
#include "ayuda/no_regulares.h"
#include "ayuda/patron.h"
#include "ayuda/proceso.h"

namespace fs = std::filesystem;

namespace {

// Lo que hay en la ruta del archivo propio.
enum Clase : unsigned {
  kFifo = 1,
  kEnlace = 2,      // a un archivo de fuera que el usuario del programa puede escribir
  kEnlaceRoto = 4,  // a un archivo de fuera que no existe
  kCarpeta = 8,
  kAjeno = 16,  // archivo regular de root, 0644: quedó de una corrida como root
};
constexpr unsigned kNoRegulares = kFifo | kEnlace | kEnlaceRoto | kCarpeta;
constexpr unsigned kTodas = kNoRegulares | kAjeno;

const char* nombreClase(unsigned c) {
  switch (c) {
    case kFifo:
      return "FIFO";
    case kEnlace:
      return "enlace";
    case kEnlaceRoto:
      return "enlace roto";
    case kCarpeta:
      return "carpeta";
    default:
      return "de root";
  }
}

// El motivo que la línea da para cada clase.
std::string motivo(unsigned c) {
  switch (c) {
    case kFifo:
      return "no es un archivo regular (es un FIFO)";
    case kEnlace:
    case kEnlaceRoto:
      return "no es un archivo regular (es un enlace simbólico)";
    case kCarpeta:
      return "no es un archivo regular (es una carpeta)";
    default:
      return "Permission denied (el archivo es de root)";
  }
}

// El registro de una exportación que murió (nadie tiene su candado).
const std::string kRegistroMuerto =
    "{\"db\":\"d\",\"progreso\":28,\"estatus\":\"EN_PROCESO\","
    "\"mensaje\":\"Exportando pacientes (56/200)\"}";
const std::string kObjetivo = "no tocar\n";

std::vector<std::string> argumentos(const std::string& accion) {
  if (accion == "exportar")
    return {"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p"};
  if (accion == "verificar") return {"-accion", "verificar", "-db", "d", "-password", "p"};
  if (accion == "eliminar") return {"-accion", "eliminar", "-db", "d"};
  return {"-accion", accion};
}

std::string primeraLinea(const std::string& texto) {
  return texto.substr(0, texto.find('\n'));
}

std::size_t lineas(const std::string& texto) {
  std::size_t n = 0;
  for (char c : texto) n += c == '\n';
  return n;
}

// Verdadero si root puede correr el programa como nobody (para el archivo ajeno).
bool comoNobody() {
  return esRoot() && fs::exists("/usr/bin/setpriv");
}

struct Corrida {
  CarpetaTemporal dir;
  std::string ex(const std::string& n) const { return dir.en("exportaciones/" + n); }
  std::string objetivo() const { return dir.en("afuera/objetivo"); }
  std::string objetivoRoto() const { return dir.en("afuera/nuevo"); }

  // Deja la carpeta de trabajo con una exportación muerta de d y la clase c en archivo.
  void preparar(const std::string& archivo, unsigned c) {
    fs::create_directories(ex("d"));
    fs::create_directories(dir.en("afuera"));
    escribirArchivo(ex("d/Clinica.pdf"), "%PDF");
    escribirArchivo(ex("estatus.json"), kRegistroMuerto);
    escribirArchivo(objetivo(), kObjetivo);
    ASSERT_EQ(chmod(objetivo().c_str(), 0600), 0);
    const std::string ruta = ex(archivo);
    fs::remove(ruta);
    if (c == kFifo) crearFifo(ruta);
    if (c == kEnlace) fs::create_symlink(objetivo(), ruta);
    if (c == kEnlaceRoto) fs::create_symlink(objetivoRoto(), ruta);
    if (c == kCarpeta) fs::create_directories(ruta);
    if (comoNobody()) {
      ASSERT_EQ(chmod(dir.ruta().c_str(), 0755), 0);
      ASSERT_EQ(ejecutarShell("chown -R -h 65534:65534 .", dir.ruta()).codigo, 0);
    }
    if (c == kAjeno) {
      escribirArchivo(ruta, "de root\n");
      ASSERT_EQ(chmod(ruta.c_str(), 0644), 0);
    }
  }

  SalidaLimitada correr(const std::string& accion) {
    std::vector<std::string> argv;
    if (comoNobody())
      argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    argv.push_back(EXPORTADOR_BIN);
    for (const std::string& a : argumentos(accion)) argv.push_back(a);
    return ejecutarConLimite(argv, dir.ruta(), 20);
  }
};

}  // namespace

TEST(ArchivosPropios, LoQueNoEsElArchivoDelProgramaNoSeAbreYCadaAccionTerminaConUnaLinea) {
  struct Caso {
    const char* archivo;
    unsigned clases;
    const char* accion;
    int codigo;
    const char* linea;   // primera línea del error estándar tras la fecha, con @ por el motivo
                         // (la ruta completa del archivo, al final)
    const char* salida;  // lo que debe estar en la salida estándar ("" nada)
  };
  const Caso casos[] = {
      {".exportacion.candado", kTodas, "exportar", 1,
       "no se puede tomar el candado de exportación exportaciones/.exportacion.candado: @", ""},
      {".exportacion.candado", kNoRegulares, "estatus", 1,
       "no se puede revisar el candado de exportación exportaciones/.exportacion.candado: @", ""},
      {".exportacion.candado", kNoRegulares, "eliminar", 1,
       "no se puede revisar el candado de exportación exportaciones/.exportacion.candado: @", ""},
      {".exportacion.candado", kNoRegulares, "verificar", 1,
       "no se puede revisar el candado de exportación exportaciones/.exportacion.candado: @", ""},
      {".mantenimiento.candado", kTodas, "exportar", 1,
       "no se puede tomar el candado de mantenimiento exportaciones/.mantenimiento.candado: @", ""},
      {".mantenimiento.candado", kTodas, "eliminar", 1,
       "no se puede tomar el candado de mantenimiento exportaciones/.mantenimiento.candado: @", ""},
      // Se decide por el candado de exportación: la muerta se informa como tal, sin guardarla.
      {".mantenimiento.candado", kTodas, "estatus", 0,
       "no se guardó la reparación del estatus: no se puede tomar el candado de mantenimiento "
       "exportaciones/.mantenimiento.candado: @",
       "\"mensaje\": \"La exportación se interrumpió: el proceso terminó sin registrar su fin\""},
      {".exportacion.reserva", kTodas, "exportar", 1,
       "no se puede crear la reserva de disco exportaciones/.exportacion.reserva: @", ""},
      {".exportacion.base.tmp", kTodas, "exportar", 1,
       "no se puede anunciar la base exportada en exportaciones/.exportacion.base.tmp: @", ""},
      // La bitácora que no se abre va al error estándar y la exportación sigue (aquí, sin
      // config.json, hasta su error).
      {"exportacion.log", kTodas, "exportar", 1,
       "No se pudo abrir archivo de log exportaciones/exportacion.log: @", ""},
      {"estatus.json", kNoRegulares, "estatus", 0, "", "\"estatus\": \"SIN_DATOS\""},
  };
  if (!comoNobody()) std::cout << "sin root: quedan fuera los archivos de root\n";
  for (const Caso& caso : casos) {
    for (unsigned c = 1; c <= kAjeno; c <<= 1) {
      if (!(caso.clases & c) || (c == kAjeno && !comoNobody())) continue;
      const std::string desc =
          std::string(caso.archivo) + " " + nombreClase(c) + ", acción " + caso.accion;
      Corrida k;
      k.preparar(caso.archivo, c);
      SalidaLimitada r = k.correr(caso.accion);
      EXPECT_FALSE(r.colgado) << desc;
      if (r.colgado) continue;
      EXPECT_EQ(r.salida.codigo, caso.codigo) << desc << "\n" << r.salida.error;
      const std::string& error = r.salida.error;
      if (*caso.linea) {
        std::string esperada = caso.linea;
        esperada.replace(esperada.find('@'), 1, motivo(c));
        esperada += rutaCompletaEn(std::string("exportaciones/") + caso.archivo, k.dir.ruta());
        EXPECT_TRUE(coincide(primeraLinea(error), "####/##/## ##:##:## " + esperada))
            << desc << "\n"
            << error;
      } else {
        EXPECT_EQ(error, "") << desc;
      }
      if (*caso.salida) {
        EXPECT_NE(r.salida.salida.find(caso.salida), std::string::npos) << desc << r.salida.salida;
      } else {
        EXPECT_EQ(r.salida.salida, "") << desc;
      }

      // Lo que apunta un enlace queda igual, y uno roto no crea su archivo.
      const std::string objetivo = leerArchivo(k.objetivo());
      EXPECT_TRUE(objetivo == kObjetivo)
          << desc << ": el objetivo quedó con " << objetivo.size() << " bytes";
      EXPECT_EQ(permisos(k.objetivo()), 0600) << desc;
      EXPECT_FALSE(fs::exists(k.objetivoRoto())) << desc;
      // Lo que estaba en la ruta sigue ahí.
      struct stat st;
      if (lstat(k.ex(caso.archivo).c_str(), &st) != 0) {
        ADD_FAILURE() << desc << ": se borró";
      } else {
        EXPECT_EQ(S_ISLNK(st.st_mode), c == kEnlace || c == kEnlaceRoto) << desc;
        EXPECT_EQ(S_ISFIFO(st.st_mode), c == kFifo) << desc;
        EXPECT_EQ(S_ISDIR(st.st_mode), c == kCarpeta) << desc;
      }

      if (std::string(caso.archivo) == "exportacion.log") {
        // Las líneas de la corrida siguen en el error estándar, la última es la de su error.
        std::string ultima = error.substr(error.rfind('\n', error.size() - 2) + 1);
        EXPECT_TRUE(coincide(ultima, "[*] ERROR no se pudo leer config.json*\n")) << desc << error;
        continue;
      }
      // Una sola línea; una exportación rechazada no toca el estatus ni la bitácora, y ninguna
      // acción borra la exportación de d.
      EXPECT_EQ(lineas(error), *caso.linea ? 1u : 0u) << desc << "\n" << error;
      if (std::string(caso.archivo) != "estatus.json") {
        EXPECT_EQ(leerArchivo(k.ex("estatus.json")), kRegistroMuerto) << desc;
      }
      EXPECT_FALSE(fs::exists(k.ex("exportacion.log"))) << desc;
      EXPECT_TRUE(fs::exists(k.ex("d/Clinica.pdf"))) << desc;
    }
  }
}

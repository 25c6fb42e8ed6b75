// Línea de comandos: opciones, comprobaciones, mensajes y estados de salida del binario.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "ayuda/patron.h"
#include "ayuda/proceso.h"

namespace fs = std::filesystem;

namespace {

// One failing run: its arguments, the exit status and the exact text expected on standard error.
struct CasoError {
  std::vector<std::string> args;
  int codigo;
  std::string error;  // error estándar completo
};

// Runs the real binary in a temporary folder. GoogleTest builds a new fixture for each test, so
// tests don't see each other's exportaciones, but the runs inside one test share it and have to
// allow for what earlier ones left.
class LineaDeComandos : public ::testing::Test {
 protected:
  CarpetaTemporal dir;
  SalidaProceso correr(const std::vector<std::string>& args) {
    return ejecutarExportador(args, dir.ruta());
  }
  bool hayExportaciones() { return fs::is_directory(dir.en("exportaciones")); }
  nlohmann::json estatusEscrito() {
    return nlohmann::json::parse(leerArchivo(dir.en("exportaciones/estatus.json")));
  }
};

// Expected both when -accion is absent and when its value is empty.
const char* const kFaltaAccion =
    "Error: -accion requerido (estatus, exportar, alcance, eliminar, verificar)\n";
const char* const kAccionMala =
    "Error: -accion debe ser 'estatus', 'exportar', 'alcance', 'eliminar' o 'verificar'\n";
const char* const kDBInvalida = "Error: -db contiene caracteres inválidos\n";

}  // namespace

TEST_F(LineaDeComandos, SinArgumentosFaltaAccionYNoCreaExportaciones) {
  SalidaProceso r = correr({});
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.error, kFaltaAccion);
  EXPECT_EQ(r.salida, "");
  EXPECT_FALSE(hayExportaciones());
}

// The rows fix the order of the checks: action, presence of -db, its characters, -modulos,
// -password and last -medic. A row with a bad -db and no password must still report -db. The
// -medic rows show that blanks around an ID are dropped ("1, -2 " reports "-2"), that
// 9223372036854775808, one more than a signed 64-bit integer holds, is rejected, and that quotes
// and backslashes are escaped in the message.
TEST_F(LineaDeComandos, ComprobacionesEnOrdenConSusMensajes) {
  const std::vector<CasoError> casos = {
      {{"-accion", ""}, 1, kFaltaAccion},
      {{"-accion", "Exportar"}, 1, kAccionMala},
      {{"-accion=borrar"}, 1, kAccionMala},
      {{"-accion", "exportar"}, 1, "Error: -db requerido para exportar\n"},
      {{"-accion", "alcance"}, 1, "Error: -db requerido para alcance\n"},
      {{"-accion", "eliminar", "-db="}, 1, "Error: -db requerido para eliminar\n"},
      {{"-accion", "exportar", "-db", "a/b"}, 1, kDBInvalida},
      {{"-accion", "exportar", "-db", "db?x", "-modulos", "general"}, 1, kDBInvalida},
      {{"-accion", "alcance", "-db", "."}, 1, kDBInvalida},
      {{"-accion", "eliminar", "-db", ".."}, 1, kDBInvalida},
      {{"-accion", "eliminar", "-db", "a&b"}, 1, kDBInvalida},
      {{"-accion", "alcance", "-db", "x#y"}, 1, kDBInvalida},
      {{"-accion", "exportar", "-db", "d"}, 1, "Error: -modulos requerido para exportar\n"},
      {{"-accion", "exportar", "-db", "d", "-modulos", "general"},
       1,
       "Error: -password requerido para exportar\n"},
      {{"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p", "-medic", "00"},
       1,
       "Error: ID de médico inválido: \"00\"\n"},
      {{"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p", "-medic",
        "1, -2 "},
       1,
       "Error: ID de médico inválido: \"-2\"\n"},
      {{"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p", "-medic", "x"},
       1,
       "Error: ID de médico inválido: \"x\"\n"},
      {{"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p", "-medic",
        "9223372036854775808"},
       1,
       "Error: ID de médico inválido: \"9223372036854775808\"\n"},
      {{"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p", "-medic",
        "3\"\\\t"},
       1,
       "Error: ID de médico inválido: \"3\\\"\\\\\"\n"},
  };
  for (const auto& c : casos) {
    SalidaProceso r = correr(c.args);
    std::string desc = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.codigo, c.codigo) << desc;
    EXPECT_EQ(r.error, c.error) << desc;
    EXPECT_EQ(r.salida, "") << desc;
    // ninguna falla de la línea de comandos escribe estatus ni bitácora
    EXPECT_FALSE(fs::exists(dir.en("exportaciones/estatus.json"))) << desc;
    EXPECT_FALSE(fs::exists(dir.en("exportaciones/exportacion.log"))) << desc;
  }
}

// Failures to parse the options exit with 2, unlike the 1 given for options that parse but hold
// bad values. -accion and --modulos fail here because they come last with no value after them, and
// ---accion because one or two dashes are accepted, not three.
TEST_F(LineaDeComandos, OpcionDesconocidaOSinValorDaUsoYSalida2) {
  const std::vector<std::vector<std::string>> casos = {{"-x"},
                                                       {"-accion", "estatus", "--nada=1"},
                                                       {"-accion"},
                                                       {"-db", "d", "--modulos"},
                                                       {"---accion", "estatus"}};
  for (const auto& args : casos) {
    SalidaProceso r = correr(args);
    EXPECT_EQ(r.codigo, 2) << ::testing::PrintToString(args);
    // The usage text is recognised by two fragments, so rewording the rest of it doesn't break
    // this test.
    EXPECT_NE(r.error.find("-accion texto"), std::string::npos);
    EXPECT_NE(r.error.find("(por defecto \"0\")"), std::string::npos);
    EXPECT_EQ(r.salida, "");
  }
  // Parsing comes before the folder is created, so none of these runs may leave one behind.
  EXPECT_FALSE(hayExportaciones());
}

TEST_F(LineaDeComandos, AyudaListaOpcionesEnOrdenAlfabeticoYSale0) {
  for (const char* a : {"-h", "-help", "--help"}) {
    SalidaProceso r = correr({a});
    EXPECT_EQ(r.codigo, 0) << a;
    std::vector<std::string> orden = {"-accion", "-db", "-medic", "-modulos", "-password"};
    // Each option has to appear after the one before it. Starting at 0 with a strict comparison
    // also requires some text ahead of the first option.
    std::size_t pos = 0;
    for (const auto& o : orden) {
      // The two leading spaces and the word texto pick out the option's own line, not a mention of
      // it in another description.
      std::size_t p = r.error.find("  " + o + " texto");
      ASSERT_NE(p, std::string::npos) << o;
      EXPECT_GT(p, pos);
      pos = p;
    }
    EXPECT_NE(r.error.find("contraseña para los ZIPs exportados"), std::string::npos);
    EXPECT_NE(r.error.find("eliminar, verificar (revisa el ZIP y su SHA256SUMS.txt)"),
              std::string::npos);
  }
}

// The version wins over the checks of the action: exportar without -db would otherwise exit with
// 1. It goes to standard output, while the help goes to standard error.
TEST_F(LineaDeComandos, VersionImprimeLaDelProyectoEnLaSalidaYSale0SinTocarNada) {
  const std::string esperada = std::string("exportador ") + VERSION_PROYECTO + "\n";
  const std::vector<std::vector<std::string>> casos = {
      {"--version"}, {"-version"}, {"-version=1"}, {"-accion", "exportar", "--version"}};
  for (const auto& args : casos) {
    SalidaProceso r = correr(args);
    std::string desc = ::testing::PrintToString(args);
    EXPECT_EQ(r.codigo, 0) << desc;
    EXPECT_EQ(r.salida, esperada) << desc;
    EXPECT_EQ(r.error, "") << desc;
  }
  EXPECT_FALSE(hayExportaciones());
  // -h no cambia: la lista no nombra la versión
  EXPECT_EQ(correr({"-h"}).error.find("version"), std::string::npos);
}

TEST_F(LineaDeComandos, FormasDeEscribirOpciones) {
  // -x=v, --x v, último valor gana, '=' dentro del valor, se detiene en el primer no-opción
  struct Caso {
    std::vector<std::string> args;
    std::string salida;
  } casos[] = {
      {{"-accion=eliminar", "-db=x"}, "{\"db\":\"x\",\"success\":true}\n"},
      {{"--accion", "eliminar", "--db", "y"}, "{\"db\":\"y\",\"success\":true}\n"},
      {{"-accion", "eliminar", "-db", "a", "-db", "b"}, "{\"db\":\"b\",\"success\":true}\n"},
      {{"-accion", "eliminar", "-db=a=b"}, "{\"db\":\"a=b\",\"success\":true}\n"},
      {{"-accion", "eliminar", "-db", "<ñ> \"q\"\\"},
       "{\"db\":\"\\u003cñ\\u003e \\\"q\\\"\\\\\",\"success\":true}\n"},
      {{"-accion", "eliminar", "-db", "z", "resto", "-db", "w"},
       "{\"db\":\"z\",\"success\":true}\n"},
      {{"-accion", "eliminar", "-medic", "x", "-db", "m"}, "{\"db\":\"m\",\"success\":true}\n"},
  };
  for (const auto& c : casos) {
    SalidaProceso r = correr(c.args);
    EXPECT_EQ(r.codigo, 0) << ::testing::PrintToString(c.args) << r.error;
    EXPECT_EQ(r.salida, c.salida);
  }
  // With .zip added, 200 bytes make 204, within the 255 that common Linux file systems allow for a
  // name.
  SalidaProceso largo = correr({"-accion", "eliminar", "-db", std::string(200, 'n')});
  EXPECT_EQ(largo.codigo, 0);
  EXPECT_EQ(largo.salida, "{\"db\":\"" + std::string(200, 'n') + "\",\"success\":true}\n");
  // un valor que empieza con guion se toma como valor
  SalidaProceso guion = correr({"-accion", "eliminar", "-db", "-x"});
  EXPECT_EQ(guion.salida, "{\"db\":\"-x\",\"success\":true}\n");
}

// These names belong to the program's own files inside exportaciones, so a base called like one of
// them would have its export and those files under the same path.
TEST_F(LineaDeComandos, DbConNombreDeArchivoPropioSeRechazaSinTocarNada) {
  fs::create_directories(dir.en("exportaciones"));
  const std::vector<std::string> propios = {"estatus.json",         "exportacion.log",
                                            ".estatus.json.4242",   ".exportacion.candado",
                                            ".exportacion.base",    ".exportacion.base.tmp",
                                            ".exportacion.reserva", ".mantenimiento.candado"};
  // Each file holds its own name, so deleting, emptying or swapping one shows up when they are
  // read back.
  for (const auto& n : propios) escribirArchivo(dir.en("exportaciones/" + n), "propio " + n);
  for (const auto& n : propios) {
    for (const char* accion : {"eliminar", "exportar", "alcance"}) {
      SalidaProceso r =
          correr({"-accion", accion, "-db", n, "-modulos", "general", "-password", "p"});
      EXPECT_EQ(r.codigo, 1) << accion << " " << n;
      EXPECT_EQ(r.error, kDBInvalida) << accion << " " << n;
      EXPECT_EQ(r.salida, "") << accion << " " << n;
    }
  }
  for (const auto& n : propios)
    EXPECT_EQ(leerArchivo(dir.en("exportaciones/" + n)), "propio " + n) << n;
  // un nombre que solo se parece sigue siendo válido
  for (const char* n : {"estatus", "estatus.json2", "Exportacion.log", ".estatus.json"}) {
    SalidaProceso r = correr({"-accion", "eliminar", "-db", n});
    EXPECT_EQ(r.codigo, 0) << n << r.error;
  }
}

TEST_F(LineaDeComandos, DbQueTerminaEnZipSeRechazaSinTocarElArchivoDeOtraBase) {
  // exportaciones/y.zip es el archivo de la base y: ni se vacía como carpeta ni se borra.
  fs::create_directories(dir.en("exportaciones"));
  // The three names differ only in case, so this needs a file system that tells them apart; on
  // another the last write would replace the others and the final reading would fail.
  for (const char* n : {"y.zip", "y.ZIP", "y.Zip"})
    escribirArchivo(dir.en("exportaciones/" + std::string(n)), n);
  const std::string mensaje =
      "Error: -db no puede terminar en \".zip\": ese nombre es el del archivo de otra "
      "exportación\n";
  // The ending is compared without regard to case, and .zip alone is refused too, although no base
  // name comes before it.
  for (const char* n : {"y.zip", "y.ZIP", "y.Zip", ".zip"}) {
    for (const char* accion : {"eliminar", "exportar", "alcance"}) {
      SalidaProceso r =
          correr({"-accion", accion, "-db", n, "-modulos", "general", "-password", "p"});
      EXPECT_EQ(r.codigo, 1) << accion << " " << n;
      EXPECT_EQ(r.error, mensaje) << accion << " " << n;
      EXPECT_EQ(r.salida, "") << accion << " " << n;
    }
  }
  for (const char* n : {"y.zip", "y.ZIP", "y.Zip"})
    EXPECT_EQ(leerArchivo(dir.en("exportaciones/" + std::string(n))), n) << n;
  EXPECT_FALSE(fs::exists(dir.en("exportaciones/estatus.json")));
  // ".zip" en medio o sin punto no es el archivo de nadie
  for (const char* n : {"y.zip.b", "yzip", "zip"}) {
    SalidaProceso r = correr({"-accion", "eliminar", "-db", n});
    EXPECT_EQ(r.codigo, 0) << n << r.error;
  }
}

// estatus takes no other option into account, so values that would stop another action are ignored
// here. With nothing exported yet the state is SIN_DATOS.
TEST_F(LineaDeComandos, EstatusIgnoraDbInvalidaYMedicoMalo) {
  SalidaProceso r = correr({"-accion", "estatus", "-db", "..", "-medic", "x", "-modulos", ","});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.salida.find("\"estatus\": \"SIN_DATOS\""), std::string::npos);
}

TEST_F(LineaDeComandos, ExportacionesNoSePuedeCrearDaDiagnostico) {
  // A regular file in the folder's place makes creating it fail for any user, root included, which
  // removing permissions would not.
  escribirArchivo(dir.en("exportaciones"), "soy un archivo");
  SalidaProceso r = correr({"-accion", "estatus"});
  EXPECT_EQ(r.codigo, 1);
  // The line starts with the date and time of the run, so it is matched by a pattern and not by
  // its exact text.
  EXPECT_TRUE(coincide(r.error, "####/##/## ##:##:## *exportaciones*\n")) << r.error;
  EXPECT_NE(r.error.find("exportaciones"), std::string::npos);
  EXPECT_EQ(r.salida, "");
}

// Most of these rows would fail on their options if the folder could be created; getting the
// folder's message instead proves that it is tried first. The last row has all its options in
// order and ends the same way.
TEST_F(LineaDeComandos, ExportacionesQueNoSePuedeCrearGanaALasFallasDeLasOpciones) {
  escribirArchivo(dir.en("exportaciones"), "soy un archivo");
  // con una acción válida, la carpeta se crea antes de revisar sus opciones
  const std::vector<std::vector<std::string>> conAccion = {
      {"-accion", "eliminar"},
      {"-accion", "exportar", "-db", "a/b"},
      {"-accion", "verificar", "-db", "d"},
      {"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p", "-medic", "x"},
      {"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p"},
  };
  for (const auto& args : conAccion) {
    SalidaProceso r = correr(args);
    std::string desc = ::testing::PrintToString(args);
    EXPECT_EQ(r.codigo, 1) << desc;
    EXPECT_TRUE(coincide(r.error, "####/##/## ##:##:## *exportaciones*\n")) << desc << r.error;
    EXPECT_EQ(r.salida, "") << desc;
  }
  // sin una acción válida, la carpeta no se intenta
  EXPECT_EQ(correr({"-accion", "borrar"}).error, kAccionMala);
  EXPECT_EQ(correr({}).error, kFaltaAccion);
  // The file in the way must be neither replaced nor changed.
  EXPECT_EQ(leerArchivo(dir.en("exportaciones")), "soy un archivo");
}

// The other side of the same order: when the folder can be created and the options then fail, it
// stays. An unknown action or option ends the run earlier, so there is no folder.
TEST_F(LineaDeComandos, FallaDeLasOpcionesDeUnaAccionDejaExportacionesCreadaYVacia) {
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    bool creada;
  } casos[] = {
      {{"-accion", "alcance"}, 1, true},
      {{"-accion", "exportar", "-db", "d"}, 1, true},
      {{"-accion", "verificar", "-db", "d"}, 1, true},
      {{"-accion", "Exportar", "-db", "d"}, 1, false},
      {{"-x"}, 2, false},
  };
  for (const Caso& c : casos) {
    std::string desc = ::testing::PrintToString(c.args);
    // The cases share one temporary folder. Without this, the folder left by the verificar row
    // would make the next one, which expects none, fail.
    fs::remove_all(dir.en("exportaciones"));
    EXPECT_EQ(correr(c.args).codigo, c.codigo) << desc;
    EXPECT_EQ(hayExportaciones(), c.creada) << desc;
    // is_empty throws if the path doesn't exist, so it is asked only where the folder is expected.
    // Empty means that no status, log or lock file was left either.
    if (c.creada) {
      EXPECT_TRUE(fs::is_empty(dir.en("exportaciones"))) << desc;
    }
  }
}

TEST_F(LineaDeComandos, ExportacionesSeCreaConPadresYPermisos0755) {
  SalidaProceso r = correr({"-accion", "estatus"});
  ASSERT_EQ(r.codigo, 0);
  struct stat st;
  ASSERT_EQ(stat(dir.en("exportaciones").c_str(), &st), 0);
  // umask can't be read without setting it, so it is set to 0 and put back at once. The binary
  // inherits it from this process: with 022 the folder gets 0755, with 077 it gets 0700.
  mode_t umask_actual = umask(0);
  umask(umask_actual);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~umask_actual);
}

// Las bibliotecas compartidas leen las suyas; del código propio solo la terminal lee una, TERM, y
// nada más toca el entorno: ni otro objeto, ni main.
TEST(Binario, SoloLaTerminalLeeElEntorno) {
  // nm lists the symbols that each object uses but doesn't define, and -A puts the file's name on
  // every line, which ties each symbol to the object that asks for it.
  SalidaProceso r =
      ejecutar("/usr/bin/nm", {"-A", "--undefined-only", EXPORTADOR_LIB, EXPORTADOR_MAIN_O}, ".");
  ASSERT_EQ(r.codigo, 0) << r.error;
  // "<biblioteca>:<objeto>: U <símbolo>" (o "<objeto>: U <símbolo>" para main)
  std::map<std::string, std::set<std::string>> quienes;
  std::set<std::string> objetos;
  std::istringstream lineas(r.salida);
  // Proof that the listing was really read: with an empty or unparsed one, the checks for absent
  // symbols would pass without having looked at anything.
  bool vioMysql = false;
  for (std::string linea; std::getline(lineas, linea);) {
    std::istringstream campos(linea);
    std::string archivo, tipo, simbolo;
    if (!(campos >> archivo >> tipo >> simbolo)) continue;  // la línea que nombra la biblioteca
    // "/b/lib.a:x.cpp.o:" loses its last colon, then its folders, and the next line keeps what
    // follows the remaining colon: x.cpp.o. For main there is no other colon; rfind gives npos,
    // and npos + 1 is 0, so the whole name stays.
    std::string objeto = fs::path(archivo.substr(0, archivo.size() - 1)).filename().string();
    objeto = objeto.substr(objeto.rfind(':') + 1);
    // Cuts the version that nm may add to a shared library's symbol, after an @; without one, the
    // whole name is kept.
    simbolo = simbolo.substr(0, simbolo.find('@'));
    quienes[simbolo].insert(objeto);
    objetos.insert(objeto);
    vioMysql = vioMysql || simbolo == "mysql_close";
  }
  ASSERT_TRUE(vioMysql) << "nm no listó las referencias:\n" << r.salida;
  ASSERT_TRUE(objetos.count("main.cpp.o")) << "falta main:\n" << r.salida;
  // The set has to match exactly, so this fails if another object calls getenv and also if the
  // terminal's object stops doing so.
  EXPECT_EQ(quienes["getenv"], std::set<std::string>{"progreso_terminal.cpp.o"});
  // count doesn't insert the symbol as operator[] would. The message, which does use operator[]
  // and begin, is built only on failure, when the symbol has at least one object.
  for (const char* simbolo : {"secure_getenv", "environ", "__environ", "setenv", "putenv"})
    EXPECT_FALSE(quienes.count(simbolo)) << simbolo << " en " << *quienes[simbolo].begin();
}

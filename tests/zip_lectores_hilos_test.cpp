// Lectores independientes: 7-Zip (7zz) y bsdtar (libarchive) prueban, listan y extraen los archivos
// que escribe generarZIP; con la contraseña buena todo sale idéntico, con una mala se rechaza.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "zip/escritura/compresion_paralela.h"
#include "zip/generar_zip.h"

namespace fs = std::filesystem;

namespace {

// The trailing space lets this go straight in front of a command, so the shell sets the locale for
// that command and the accented names can be handled as UTF-8.
const std::string kLocale = "LC_ALL=C.UTF-8 ";

// Contenido esperado de cada entrada, por nombre.
using Esperado = std::map<std::string, std::string>;

// The parameter is the thread count handed to generarZIP. SetUp runs again for each test and
// count, so every run reads an archive it has just written, and the tests compare what the outside
// tools report with esperado, which is filled while the source tree is created.
class LectoresZip : public ::testing::TestWithParam<int> {
 protected:
  // A skip or a failed ASSERT in here keeps the test body from running, so the tests can rely on
  // both tools and a finished archive.
  void SetUp() override {
    if (ejecutarShell("command -v 7zz && command -v bsdtar").codigo != 0) {
      GTEST_SKIP() << "faltan 7zz o bsdtar (paquetes 7zip y libarchive-tools)";
    }
    // Un árbol con acentos, espacios, vacíos, datos incompresibles y compresibles y un enlace.
    agregar("exportaciones/db/Clinica.pdf", "db_Registros/Clinica.pdf", textoRepetido(20000));
    agregar("exportaciones/db/Agenda/CitasControl.pdf", "db_Registros/Agenda/CitasControl.pdf", "");
    // Holds 1,500,000 random bytes, so the entry spans a lot of data that Deflate cannot shrink.
    agregar("exportaciones/db/1002 Ñoño Pérez/1002 - Expediente.pdf",
            "db_Registros/1002 Ñoño Pérez/1002 - Expediente.pdf", bytesAleatorios(1500000, 4));
    // One entry of 800,000 bytes that turns from compressible to random and back.
    agregar("exportaciones/db/1002 Ñoño Pérez/1002 - Caja.pdf",
            "db_Registros/1002 Ñoño Pérez/1002 - Caja.pdf",
            textoRepetido(400000) + bytesAleatorios(300000, 5) + textoRepetido(100000));
    // Each folder name stays under the usual 255-byte limit, but the entry name reaches 12 + 200 +
    // 1 + 200 + 1 + 24 = 438 bytes.
    std::string largo(200, 'l');
    agregar("cliente/" + largo + "/" + largo + "/archivo con espacios.txt",
            "db_Archivos/" + largo + "/" + largo + "/archivo con espacios.txt", "contenido\n");
    agregar("cliente/exacto", "db_Archivos/exacto", bytesAleatorios(kBloqueParalelo, 6));
    // Not added to esperado: empty folders must leave no entry, or the line count of bsdtar -tf
    // would be too high.
    fs::create_directories("cliente/vacía/más vacía");
    crearArchivo("destino.txt", "el destino del enlace");
    // The target is resolved from the link's own folder, so it reaches destino.txt beside cliente.
    // The entry is expected under the link's name with the target's content.
    fs::create_symlink("../destino.txt", "cliente/enlace.txt");
    esperado["db_Archivos/enlace.txt"] = "el destino del enlace";

    Estado e = generarZIP(archivoDeExportacion("db"),
                          carpetasDelArchivo("db", "exportaciones/db", "cliente"), "contraseña ñ",
                          GetParam());
    ASSERT_TRUE(e) << e.mensaje();
  }

  // ruta is the place on disk and nombre the name inside the archive: exportaciones/db becomes
  // db_Registros and cliente becomes db_Archivos.
  void agregar(const std::string& ruta, const std::string& nombre, const std::string& contenido) {
    crearArchivo(ruta, contenido);
    esperado[nombre] = contenido;
  }

  // Compara la carpeta extraída con lo esperado: los mismos archivos, byte a byte.
  void compararExtraido(const std::string& dir) {
    std::size_t archivos = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->is_regular_file()) archivos++;
    }
    // Y la lista SHA256SUMS.txt en la raíz (su contenido lo revisa zip_lista_sumas_hilos_test).
    EXPECT_EQ(archivos, esperado.size() + 1) << dir;
    EXPECT_TRUE(fs::is_regular_file(dir + "/SHA256SUMS.txt")) << dir;
    for (const auto& [nombre, contenido] : esperado) {
      std::string ruta = dir + "/" + nombre;
      ASSERT_TRUE(fs::is_regular_file(ruta)) << ruta;
      // Compared inside EXPECT_TRUE so that a failure prints the path and not megabytes of binary
      // data.
      EXPECT_TRUE(leerArchivo(ruta) == contenido) << ruta;
    }
  }

  // As a member it is built before SetUp creates the relative paths and lasts until the test has
  // ended.
  CarpetaDeTrabajo trabajo;
  Esperado esperado;
};

TEST_P(LectoresZip, SieteZipPruebaListaYExtrae) {
  SalidaProceso t = ejecutarShell(kLocale + "7zz t -p'contraseña ñ' exportaciones/db.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  EXPECT_NE(t.salida.find("Everything is Ok"), std::string::npos) << t.salida;

  // No password is given here: names and methods must be listable without it.
  SalidaProceso l = ejecutarShell(kLocale + "7zz l -slt exportaciones/db.zip");
  EXPECT_EQ(l.codigo, 0) << l.error;
  for (const auto& [nombre, _] : esperado) {
    // The closing newline demands the whole name, so a longer path with the same beginning does
    // not match.
    EXPECT_NE(l.salida.find("Path = " + nombre + "\n"), std::string::npos) << nombre;
  }
  EXPECT_NE(l.salida.find("Method = AES-256 Deflate"), std::string::npos)
      << l.salida.substr(0, 2000);

  SalidaProceso x =
      ejecutarShell(kLocale + "7zz x -y -p'contraseña ñ' -osiete exportaciones/db.zip");
  ASSERT_EQ(x.codigo, 0) << x.salida << x.error;
  compararExtraido("siete");
}

TEST_P(LectoresZip, BsdtarListaYExtraeDelArchivoYDeUnaTuberia) {
  SalidaProceso l = ejecutarShell(kLocale + "bsdtar -tf exportaciones/db.zip");
  EXPECT_EQ(l.codigo, 0) << l.error;
  std::size_t lineas = 0;
  // Each comparison adds 0 or 1. bsdtar prints one entry per line and no name here contains a line
  // break, so seven entries plus the list give 8.
  for (char c : l.salida) lineas += c == '\n';
  EXPECT_EQ(lineas, esperado.size() + 1) << l.salida;  // con la lista

  fs::create_directories("bsd");
  SalidaProceso x = ejecutarShell(
      kLocale + "bsdtar -xf ../exportaciones/db.zip --passphrase 'contraseña ñ'", "bsd");
  ASSERT_EQ(x.codigo, 0) << x.error;
  compararExtraido("bsd");

  // Leído de una tubería, bsdtar solo ve los encabezados locales y los descriptores.
  fs::create_directories("tuberia");
  // The shell returns the exit code of the last command in the pipe, so p.codigo is that of
  // bsdtar.
  SalidaProceso p = ejecutarShell(
      kLocale + "cat ../exportaciones/db.zip | bsdtar -xf - --passphrase 'contraseña ñ'",
      "tuberia");
  ASSERT_EQ(p.codigo, 0) << p.error;
  compararExtraido("tuberia");
}

TEST_P(LectoresZip, ContrasenaMalaRechazada) {
  SalidaProceso t = ejecutarShell(kLocale + "7zz t -pmala exportaciones/db.zip");
  EXPECT_NE(t.codigo, 0);
  EXPECT_NE((t.salida + t.error).find("Wrong password"), std::string::npos) << t.salida << t.error;

  fs::create_directories("mala");
  SalidaProceso x =
      ejecutarShell(kLocale + "bsdtar -xf ../exportaciones/db.zip --passphrase mala", "mala");
  EXPECT_NE(x.codigo, 0);
  EXPECT_NE(x.error.find("Incorrect passphrase"), std::string::npos) << x.error;
  // Differs from the right password only in its last letter, n for ñ.
  SalidaProceso y = ejecutarShell(
      kLocale + "bsdtar -xf ../exportaciones/db.zip --passphrase 'contraseña n'", "mala");
  EXPECT_NE(y.codigo, 0);
}

// Runs each test with 1, 2 and 8 threads; the suffix, such as hilos8, shows which count failed.
INSTANTIATE_TEST_SUITE_P(Hilos, LectoresZip, ::testing::Values(1, 2, 8),
                         [](const auto& info) { return "hilos" + std::to_string(info.param); });

}  // namespace

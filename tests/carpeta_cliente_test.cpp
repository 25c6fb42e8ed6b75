// La carpeta de archivos del cliente: su nombre en mayúsculas de Unicode, y qué se cuenta y se
// archiva de ella: solo archivos regulares (y enlaces a ellos), nunca FIFOs, sockets ni
// dispositivos, con dirStats, archivosNoRegulares y generarZIP de acuerdo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "ayuda/corrida_exportar.h"
#include "ayuda/no_regulares.h"
#include "ayuda/zip_pruebas.h"
#include "util/directorios.h"
#include "util/texto_unicode.h"
#include "zip/generar_zip.h"

namespace fs = std::filesystem;

TEST(MayusculasUnicode, CadaCaracterConSuMayusculaDeUnicode) {
  struct Caso {
    std::string entrada, salida;
  } casos[] = {
      {"clínica_ñ", "CLÍNICA_Ñ"},
      {"clinica1", "CLINICA1"},
      {"Ärzte-ÿ", "ÄRZTE-Ÿ"},
      {"σς", "ΣΣ"},
      {"ǆ", "Ǆ"},
      {"a\xff"
       "b",
       "A\xff"
       "B"},  // un byte inválido queda igual
      {"", ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(mayusculasUnicode(c.entrada), c.salida) << c.entrada;
}

TEST(ResolverCarpetaCliente, MayusculasDeUnicodeNoSoloAscii) {
  struct Caso {
    std::string carpeta;  // la única carpeta bajo clientes
    std::string hallada;  // lo que se espera para la base "clínica_ñ" (vacío: nada)
  } casos[] = {
      {"CLÍNICA_Ñ", "CLÍNICA_Ñ"},
      {"clínica_ñ", "clínica_ñ"},
      {"CLíNICA_ñ", ""},  // solo las letras ASCII en mayúsculas: no es su carpeta
  };
  for (const Caso& c : casos) {
    CarpetaTemporal dir;
    fs::create_directories(dir.en("clientes/" + c.carpeta));
    std::string esperada = c.hallada.empty() ? "" : dir.en("clientes/" + c.hallada);
    EXPECT_EQ(resolverCarpetaCliente(dir.en("clientes"), "clínica_ñ"), esperada) << c.carpeta;
  }
}

namespace {

// Un árbol con archivos regulares, un FIFO sin escritor, un socket y enlaces a ellos, como
// carpeta del cliente, y un FIFO también entre los reportes.
class ArchivosNoRegulares : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    crearArchivo("exportaciones/db/Clinica.pdf", "%PDF-1.4 clínica");
    crearFifo("exportaciones/db/tubo");
    crearArchivo("cliente/a.txt", "12345");
    crearArchivo("cliente/sub/b.bin", std::string(1000, 'b'));
    crearFifo("cliente/sub/fifo");
    crearSocket("cliente/socket");
    fs::create_symlink("/dev/null", "cliente/nulo");
    fs::create_symlink("sub/fifo", "cliente/enlaceFifo");
    fs::create_symlink("sub/b.bin", "cliente/enlace.txt");
  }

  // Escribe el archivo con una alarma: un FIFO que bloquee la apertura termina la prueba.
  void archivar(const std::string& cliente) {
    alarm(120);
    Estado e = generarZIP("exportaciones/db", "db", cliente, "secreto", GetParam());
    alarm(0);
    ASSERT_TRUE(e) << e.mensaje();
  }

  CarpetaDeTrabajo trabajo;
};

// Las entradas según bsdtar, en orden.
std::vector<std::string> entradasBsdtar(const std::string& zip) {
  SalidaProceso s = ejecutar("/usr/bin/env", {"LC_ALL=C.UTF-8", "bsdtar", "-tf", zip}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  std::vector<std::string> r;
  std::stringstream ss(s.salida);
  for (std::string l; std::getline(ss, l);) r.push_back(l);
  return r;
}

}  // namespace

TEST_P(ArchivosNoRegulares, SoloLosRegularesSeCuentanYSeArchivan) {
  EstadisticasDir est = dirStats("cliente");
  EXPECT_EQ(est.archivos, 3);  // a.txt, enlace.txt (con su propio tamaño) y sub/b.bin
  EXPECT_EQ(est.bytes, 5u + std::string("sub/b.bin").size() + 1000u);
  EXPECT_EQ(archivosNoRegulares("cliente"),
            (std::vector<std::string>{"cliente/enlaceFifo", "cliente/nulo", "cliente/socket",
                                      "cliente/sub/fifo"}));
  EXPECT_EQ(dirStats("exportaciones/db").archivos, 1);
  EXPECT_EQ(archivosNoRegulares("exportaciones/db"),
            (std::vector<std::string>{"exportaciones/db/tubo"}));

  archivar("cliente");
  const std::vector<std::string> esperadas{"db_Registros/Clinica.pdf", "db_Archivos/a.txt",
                                           "db_Archivos/enlace.txt", "db_Archivos/sub/b.bin",
                                           "SHA256SUMS.txt"};
  EXPECT_EQ(entradasZip("exportaciones/db.zip", "secreto"), esperadas);
  EXPECT_EQ(entradasBsdtar("exportaciones/db.zip"), esperadas);
  SalidaProceso t = ejecutarShell("7zz t -psecreto exportaciones/db.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  // El enlace lleva el contenido del archivo al que apunta.
  SalidaProceso enlace =
      ejecutarShell("bsdtar -xOf exportaciones/db.zip --passphrase secreto db_Archivos/enlace.txt");
  EXPECT_EQ(enlace.salida, std::string(1000, 'b')) << enlace.error;
}

TEST_P(ArchivosNoRegulares, OrigenQueEsUnFifoNoCuentaNiSeArchiva) {
  EXPECT_EQ(dirStats("cliente/sub/fifo").archivos, 0);
  EXPECT_EQ(dirStats("cliente/enlaceFifo").archivos, 0);
  EXPECT_EQ(archivosNoRegulares("cliente/enlaceFifo"),
            (std::vector<std::string>{"cliente/enlaceFifo"}));
  archivar("cliente/enlaceFifo");
  EXPECT_EQ(entradasZip("exportaciones/db.zip", "secreto"),
            (std::vector<std::string>{"db_Registros/Clinica.pdf", "SHA256SUMS.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Hilos, ArchivosNoRegulares, ::testing::Values(1, 2));

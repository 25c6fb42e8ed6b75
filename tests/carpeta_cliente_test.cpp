// La carpeta de archivos del cliente: su nombre en mayúsculas de Unicode, y qué se cuenta y se
// archiva de ella: solo archivos regulares (también por enlaces a ellos o a sus carpetas), nunca
// FIFOs, sockets, dispositivos, enlaces rotos ni ciclos, con dirStats, entradasOmitidas y
// generarZIP de acuerdo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/no_regulares.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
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

TEST(AvisoSinCarpetaCliente, NombraCadaRutaBuscadaUnaVez) {
  struct Caso {
    std::string clientesDir, db, aviso;
  } casos[] = {
      {"/srv/clientes", "clínica_ñ",
       "Sin carpeta de archivos del cliente: no existe /srv/clientes/clínica_ñ ni "
       "/srv/clientes/CLÍNICA_Ñ; el ZIP no lleva archivos del cliente"},
      {"/srv/clientes/", "ABC_1",  // ya en mayúsculas: una sola ruta
       "Sin carpeta de archivos del cliente: no existe /srv/clientes/ABC_1; el ZIP no lleva "
       "archivos del cliente"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(avisoSinCarpetaCliente(c.clientesDir, c.db), c.aviso) << c.db;
  }
}

namespace {

// Un árbol con archivos regulares, un FIFO sin escritor, un socket y enlaces a ellos, un enlace
// roto, uno a una carpeta de fuera y dos que forman ciclos, como carpeta del cliente, y un FIFO
// también entre los reportes.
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
    fs::create_symlink("no-existe", "cliente/roto");
    crearArchivo("fuera/c.txt", std::string(3000, 'c'));
    fs::create_directory_symlink("../fuera", "cliente/externa");
    fs::create_directory_symlink("..", "cliente/sub/arriba");
  }

  // Escribe el archivo con una alarma: un FIFO que bloquee la apertura termina la prueba.
  void archivar(const std::string& cliente) {
    alarm(120);
    Estado e =
        generarZIP(archivoDeExportacion("db"),
                   carpetasDelArchivo("db", "exportaciones/db", cliente), "secreto", GetParam());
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

std::vector<std::string> rutas(const std::vector<EntradaOmitida>& omitidas) {
  std::vector<std::string> r;
  for (const EntradaOmitida& o : omitidas) r.push_back(o.motivo + ": " + o.ruta);
  return r;
}

TEST_P(ArchivosNoRegulares, SoloLosRegularesSeCuentanYSeArchivan) {
  EstadisticasDir est = dirStats("cliente");
  // a.txt, enlace.txt (con el tamaño de b.bin), externa/c.txt y sub/b.bin
  EXPECT_EQ(est.archivos, 4);
  EXPECT_EQ(est.bytes, 5u + 1000u + 3000u + 1000u);
  const std::string noRegular = "no es un archivo regular: ";
  EXPECT_EQ(rutas(entradasOmitidas("cliente")),
            (std::vector<std::string>{noRegular + "cliente/enlaceFifo", noRegular + "cliente/nulo",
                                      "enlace roto: cliente/roto", noRegular + "cliente/socket",
                                      "enlace a una carpeta de su propia ruta: cliente/sub/arriba",
                                      noRegular + "cliente/sub/fifo"}));
  EXPECT_EQ(dirStats("exportaciones/db").archivos, 1);
  EXPECT_EQ(rutas(entradasOmitidas("exportaciones/db")),
            (std::vector<std::string>{noRegular + "exportaciones/db/tubo"}));

  archivar("cliente");
  const std::vector<std::string> esperadas{"db_Registros/Clinica.pdf", "db_Archivos/a.txt",
                                           "db_Archivos/enlace.txt",   "db_Archivos/externa/c.txt",
                                           "db_Archivos/sub/b.bin",    "SHA256SUMS.txt"};
  EXPECT_EQ(entradasZip("exportaciones/db.zip", "secreto"), esperadas);
  EXPECT_EQ(entradasBsdtar("exportaciones/db.zip"), esperadas);
  SalidaProceso t = ejecutarShell("7zz t -psecreto exportaciones/db.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  // Los enlaces llevan el contenido de lo que apuntan; lo archivado es lo que dirStats cuenta.
  SalidaProceso x = ejecutarShell("mkdir x && cd x && 7zz x -y -psecreto ../exportaciones/db.zip");
  ASSERT_EQ(x.codigo, 0) << x.salida << x.error;
  EXPECT_EQ(leerArchivo("x/db_Archivos/enlace.txt"), std::string(1000, 'b'));
  EXPECT_EQ(leerArchivo("x/db_Archivos/externa/c.txt"), std::string(3000, 'c'));
  EXPECT_EQ(dirStats("x/db_Archivos").archivos, est.archivos);
  EXPECT_EQ(dirStats("x/db_Archivos").bytes, est.bytes);
}

TEST_P(ArchivosNoRegulares, OrigenQueEsUnFifoNoCuentaNiSeArchiva) {
  EXPECT_EQ(dirStats("cliente/sub/fifo").archivos, 0);
  EXPECT_EQ(dirStats("cliente/enlaceFifo").archivos, 0);
  EXPECT_EQ(rutas(entradasOmitidas("cliente/enlaceFifo")),
            (std::vector<std::string>{"no es un archivo regular: cliente/enlaceFifo"}));
  archivar("cliente/enlaceFifo");
  EXPECT_EQ(entradasZip("exportaciones/db.zip", "secreto"),
            (std::vector<std::string>{"db_Registros/Clinica.pdf", "SHA256SUMS.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Hilos, ArchivosNoRegulares, ::testing::Values(1, 2, 8));

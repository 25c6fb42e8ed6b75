// La carpeta del cliente de punta a punta, con el binario: una base con acentos encuentra su
// carpeta en mayúsculas de Unicode, y un FIFO sin escritor, un socket y un enlace a un dispositivo
// quedan fuera del alcance, del archivo y de los tamaños, con una línea "INFO " cada uno, como los
// enlaces rotos y los ciclos; los enlaces a archivos y carpetas se siguen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "ayuda/base_prueba.h"
#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/no_regulares.h"
#include "ayuda/proceso_en_curso.h"

namespace fs = std::filesystem;

namespace {

const std::string kBase = "carpeta_clínica_ñ";
const std::string kCentral = "carpeta_cliente_central";
// La carpeta de la base en mayúsculas de Unicode, y la que solo sube las letras ASCII.
const std::string kCarpeta = "clientes/CARPETA_CLÍNICA_Ñ";
const std::string kSeñuelo = "clientes/CARPETA_CLíNICA_ñ";

// Las entradas bajo "<db>_Archivos/" según bsdtar, sin ese prefijo, en orden.
std::vector<std::string> archivosSegunBsdtar(const std::string& zip) {
  SalidaProceso s = ejecutar("/usr/bin/env", {"LC_ALL=C.UTF-8", "bsdtar", "-tf", zip}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  std::vector<std::string> r;
  std::stringstream ss(s.salida);
  const std::string prefijo = kBase + "_Archivos/";
  for (std::string l; std::getline(ss, l);)
    if (l.rfind(prefijo, 0) == 0) r.push_back(l.substr(prefijo.size()));
  return r;
}

class CarpetaClienteDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { crearBasesConFixtures(kCentral, {kBase}); }
  static void TearDownTestSuite() {
    for (const std::string& b : {kBase, kCentral}) borrarBasePrueba(b);
  }

  void SetUp() override {
    prepararCarpetaExportar(dir, ",\"central\":\"" + kCentral + "\",\"clientes_dir\":\"clientes\"");
    // 2 MiB en dos archivos regulares, y los no regulares junto a ellos.
    crearArchivo(dir.en(kCarpeta + "/Fotos/radiografía.jpg"), bytesAleatorios(1536 * 1024, 7));
    crearArchivo(dir.en(kCarpeta + "/receta.txt"), textoRepetido(512 * 1024));
    crearFifo(dir.en(kCarpeta + "/Fotos/tubo"));
    crearSocket(dir.en(kCarpeta + "/sock"));
    fs::create_symlink("/dev/null", dir.en(kCarpeta + "/nulo"));
    crearArchivo(dir.en(kSeñuelo + "/otro.txt"), "no es de esta clínica");
  }

  CarpetaTemporal dir;
};

}  // namespace

TEST_F(CarpetaClienteDB, AlcanceExportacionYArchivoCuentanLoMismo) {
  SalidaProceso a =
      ejecutarExportador({"-accion", "alcance", "-db", kBase, "-modulos", "archivos"}, dir.ruta());
  ASSERT_EQ(a.codigo, 0) << a.error;
  nlohmann::json alcance = nlohmann::json::parse(a.salida);
  EXPECT_EQ(alcance["archivos_total"], 2) << a.salida;
  EXPECT_EQ(alcance["peso_mb"], 2) << a.salida;

  // Un FIFO sin escritor colgaba la exportación: se espera con un límite y se mata si no acaba.
  ProcesoEnCurso p(
      {"-accion", "exportar", "-db", kBase, "-modulos", "general,archivos", "-password", "clave"},
      dir.ruta());
  ASSERT_TRUE(esperarHasta([&] { return !p.vivo(); }, 120)) << "la exportación no terminó";
  SalidaProceso s = p.esperar();
  ASSERT_EQ(s.codigo, 0) << s.error;
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["estatus"], "COMPLETADO");
  EXPECT_EQ(e["peso_archivos_mb"], alcance["peso_mb"]);

  const std::string zip = "exportaciones/" + kBase + ".zip";
  const std::vector<std::string> regulares{"Fotos/radiografía.jpg", "receta.txt"};
  std::vector<std::string> segun7zz;
  for (const std::string& n : entradasZip(dir.en(zip), "clave"))
    if (n.rfind(kBase + "_Archivos/", 0) == 0) segun7zz.push_back(n.substr(kBase.size() + 10));
  EXPECT_EQ(segun7zz, regulares);
  EXPECT_EQ(archivosSegunBsdtar(dir.en(zip)), regulares);
  SalidaProceso x =
      ejecutar("/usr/bin/env", {"LC_ALL=C.UTF-8", "7zz", "x", "-y", "-pclave", "-oextraido", zip},
               dir.ruta());
  ASSERT_EQ(x.codigo, 0) << x.salida << x.error;
  for (const std::string& r : regulares) {
    EXPECT_EQ(leerArchivo(dir.en("extraido/" + kBase + "_Archivos/" + r)),
              leerArchivo(dir.en(kCarpeta + "/" + r)))
        << r;
  }

  // Una línea "INFO " por archivo no regular, con su ruta, en el orden del recorrido.
  std::vector<std::string> omitidos;
  for (const std::string& l : lineasBitacora(dir))
    if (l.find("no es un archivo regular") != std::string::npos) omitidos.push_back(l);
  const std::string info = "INFO  Omitido del ZIP, no es un archivo regular: " + kCarpeta;
  EXPECT_EQ(omitidos,
            (std::vector<std::string>{info + "/Fotos/tubo", info + "/nulo", info + "/sock"}));
}

TEST_F(CarpetaClienteDB, SinCarpetaDelClienteLaBitacoraNombraLasDosRutasBuscadas) {
  fs::remove_all(dir.en("clientes"));
  fs::create_directories(dir.en(kSeñuelo));  // solo la de mayúsculas ASCII: no es la suya
  SalidaProceso s = correrExportar(dir, kBase, "general,archivos", "clave");
  ASSERT_EQ(s.codigo, 0) << s.error;
  EXPECT_EQ(estatusJson(dir)["estatus"], "COMPLETADO");
  const std::string aviso = "INFO  Sin carpeta de archivos del cliente: no existe clientes/" +
                            kBase + " ni " + kCarpeta + "; el ZIP no lleva archivos del cliente";
  std::vector<std::string> lineas = lineasBitacora(dir);
  EXPECT_EQ(std::count(lineas.begin(), lineas.end(), aviso), 1) << aviso;
  for (const std::string& n : entradasZip(dir.en("exportaciones/" + kBase + ".zip"), "clave"))
    EXPECT_NE(n.rfind(kBase + "_Archivos/", 0), 0u) << n;
  // alcance da el mismo aviso en el error estándar.
  SalidaProceso a =
      ejecutarExportador({"-accion", "alcance", "-db", kBase, "-modulos", "archivos"}, dir.ruta());
  EXPECT_EQ(a.error, "INFO " + aviso.substr(6) + "\n");
}

TEST_F(CarpetaClienteDB,
       EnlacesRotosACarpetasYCiclosNoDetienenLaExportacionYSeCuentanComoSeArchivan) {
  // 1 MiB detrás de un enlace, una carpeta de fuera detrás de otro, un enlace roto y dos ciclos.
  crearArchivo(dir.en("fuera/grande.bin"), bytesAleatorios(1024 * 1024, 3));
  crearArchivo(dir.en("fuera/carpeta/nota.txt"), "nota");
  fs::create_symlink("../../fuera/grande.bin", dir.en(kCarpeta + "/grande.bin"));
  fs::create_directory_symlink("../../fuera/carpeta", dir.en(kCarpeta + "/Externa"));
  fs::create_symlink("no-existe.jpg", dir.en(kCarpeta + "/Fotos/roto.jpg"));
  fs::create_directory_symlink("..", dir.en(kCarpeta + "/Fotos/arriba"));
  fs::create_directory_symlink(".", dir.en(kCarpeta + "/Fotos/aqui"));

  SalidaProceso a =
      ejecutarExportador({"-accion", "alcance", "-db", kBase, "-modulos", "archivos"}, dir.ruta());
  ASSERT_EQ(a.codigo, 0) << a.error;
  nlohmann::json alcance = nlohmann::json::parse(a.salida);
  EXPECT_EQ(alcance["archivos_total"], 4) << a.salida;
  EXPECT_EQ(alcance["peso_mb"], 3) << a.salida;  // 2 MiB propios y 1 MiB por el enlace

  ProcesoEnCurso p(
      {"-accion", "exportar", "-db", kBase, "-modulos", "general,archivos", "-password", "clave"},
      dir.ruta());
  ASSERT_TRUE(esperarHasta([&] { return !p.vivo(); }, 120)) << "la exportación no terminó";
  SalidaProceso s = p.esperar();
  ASSERT_EQ(s.codigo, 0) << s.error;
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["estatus"], "COMPLETADO") << e.dump();
  EXPECT_EQ(e["peso_archivos_mb"], alcance["peso_mb"]);

  const std::string zip = "exportaciones/" + kBase + ".zip";
  const std::vector<std::string> archivados{"Externa/nota.txt", "Fotos/radiografía.jpg",
                                            "grande.bin", "receta.txt"};
  EXPECT_EQ(archivosSegunBsdtar(dir.en(zip)), archivados);
  SalidaProceso x =
      ejecutar("/usr/bin/env", {"LC_ALL=C.UTF-8", "7zz", "x", "-y", "-pclave", "-oextraido", zip},
               dir.ruta());
  ASSERT_EQ(x.codigo, 0) << x.salida << x.error;
  EXPECT_EQ(leerArchivo(dir.en("extraido/" + kBase + "_Archivos/grande.bin")),
            leerArchivo(dir.en("fuera/grande.bin")));
  EXPECT_EQ(leerArchivo(dir.en("extraido/" + kBase + "_Archivos/Externa/nota.txt")), "nota");

  // Una línea "INFO " por cada enlace que queda fuera, con su ruta, en el orden del recorrido.
  std::vector<std::string> omitidos;
  for (const std::string& l : lineasBitacora(dir))
    if (l.find("Omitido del ZIP, enlace") != std::string::npos) omitidos.push_back(l);
  const std::string ciclo = "INFO  Omitido del ZIP, enlace a una carpeta de su propia ruta: ";
  EXPECT_EQ(omitidos, (std::vector<std::string>{
                          ciclo + kCarpeta + "/Fotos/aqui", ciclo + kCarpeta + "/Fotos/arriba",
                          "INFO  Omitido del ZIP, enlace roto: " + kCarpeta + "/Fotos/roto.jpg"}));
}

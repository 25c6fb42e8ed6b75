// El archivo cifrado se escribe en un temporal oculto y toma su nombre solo al terminar: una
// exportación muerta o detenida en "Comprimiendo ZIP" no deja un archivo cortado con el nombre
// final, la siguiente lo limpia, y eliminar de otra base de nombre parecido no lo toca. Eliminar y
// exportar la misma base a la vez nunca se hacen fallar.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/patron.h"
#include "ayuda/proceso_en_curso.h"

namespace fs = std::filesystem;

namespace {

const std::string kBase = "temporal_zip";
const std::string kParecida = "temporal_zip_Registros";
const std::string kCentral = "temporal_zip_central";

class ArchivoTemporalDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { crearBasesConFixtures(kCentral, {kBase, kParecida}); }
  static void TearDownTestSuite() {
    for (const std::string& b : {kBase, kParecida, kCentral}) borrarBasePrueba(b);
  }

  void SetUp() override {
    prepararCarpetaExportar(dir, ",\"central\":\"" + kCentral + "\",\"clientes_dir\":\"clientes\"");
  }

  std::string ex(const std::string& n) { return dir.en("exportaciones/" + n); }

  // Archivos del cliente que Deflate tarda en comprimir (texto base64 de bytes al azar), para que
  // la fase del ZIP dure lo bastante como para detenerla en ella.
  void archivosLentos(const std::string& base) {
    const std::string carpeta = dir.en("clientes/" + base);
    fs::create_directories(carpeta);
    SalidaProceso s = ejecutarShell(
        "head -c 50331648 /dev/urandom | base64 -w 0 > datos.txt && cp datos.txt copia.txt",
        carpeta);
    ASSERT_EQ(s.codigo, 0) << s.error;
  }

  // Los temporales del archivo de base que hay en exportaciones.
  std::vector<std::string> temporalesDe(const std::string& base) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(dir.en("exportaciones"))) {
      std::string n = e.path().filename().string();
      if (n.rfind("." + base + ".zip.", 0) == 0) r.push_back(n);
    }
    return r;
  }

  // Lanza la exportación de base con sus archivos y espera a que esté en la fase del ZIP.
  std::unique_ptr<ProcesoEnCurso> exportarHastaElZip(const std::string& base) {
    auto p = std::make_unique<ProcesoEnCurso>(
        std::vector<std::string>{"-accion", "exportar", "-db", base, "-modulos", "general,archivos",
                                 "-password", "clave"},
        dir.ruta());
    bool enZip = esperarHasta(
        [&] {
          std::string t = leerArchivo(ex("estatus.json"));
          return t.find("Comprimiendo ZIP") != std::string::npos && !temporalesDe(base).empty();
        },
        120);
    EXPECT_TRUE(enZip) << "no llegó a la fase del ZIP: " << leerArchivo(ex("estatus.json"));
    return p;
  }

  void esperarArchivoValido(const std::string& zip) {
    SalidaProceso t = ejecutar("/usr/bin/7zz", {"t", "-pclave", zip}, ".");
    EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  }

  CarpetaTemporal dir;
};

}  // namespace

TEST_F(ArchivoTemporalDB, MuertaEnElZipNoDejaArchivoFinalYLaSiguienteLimpiaSuTemporal) {
  archivosLentos(kBase);
  {
    auto p = exportarHastaElZip(kBase);
    p->senal(SIGSTOP);
    EXPECT_FALSE(fs::exists(ex(kBase + ".zip")));
    EXPECT_EQ(temporalesDe(kBase).size(), 1u);
    p->senal(SIGKILL);
    p->esperar();
  }
  EXPECT_EQ(temporalesDe(kBase).size(), 1u) << "kill -9 no deja borrar nada";
  SalidaProceso st = ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  EXPECT_EQ(nlohmann::json::parse(st.salida)["estatus"], "ERROR");

  // la siguiente exportación no se rehúsa y no deja el temporal muerto
  SalidaProceso r = correrExportar(dir, kBase, "general,archivos", "clave");
  ASSERT_EQ(r.codigo, 0) << r.error;
  EXPECT_EQ(estatusJson(dir)["estatus"], "COMPLETADO");
  EXPECT_TRUE(temporalesDe(kBase).empty());
  esperarArchivoValido(ex(kBase + ".zip"));
}

TEST_F(ArchivoTemporalDB, SigtermEnElZipTerminaEnErrorSinArchivoNiTemporal) {
  archivosLentos(kBase);
  auto p = exportarHastaElZip(kBase);
  p->senal(SIGTERM);
  SalidaProceso r = p->esperar();
  EXPECT_EQ(r.codigo, 1);
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["estatus"], "ERROR");
  EXPECT_EQ(e["mensaje"], "Exportación interrumpida por la señal SIGTERM");
  EXPECT_FALSE(fs::exists(ex(kBase + ".zip")));
  EXPECT_TRUE(temporalesDe(kBase).empty());
  std::vector<std::string> lineas = lineasBitacora(dir);
  ASSERT_FALSE(lineas.empty());
  EXPECT_EQ(lineas.back(), "ERROR Exportación interrumpida por la señal SIGTERM");
}

TEST_F(ArchivoTemporalDB, EliminarDeUnaBaseDeNombreParecidoNoTocaLaExportacionEnCurso) {
  // eliminar temporal_zip no borra nada de temporal_zip_Registros, ni mientras se empaca ni
  // cuando ya terminó.
  archivosLentos(kParecida);
  auto p = exportarHastaElZip(kParecida);
  p->senal(SIGSTOP);
  SalidaProceso el = ejecutarExportador({"-accion", "eliminar", "-db", kBase}, dir.ruta());
  EXPECT_EQ(el.codigo, 0) << el.error;
  EXPECT_EQ(temporalesDe(kParecida).size(), 1u);
  EXPECT_TRUE(fs::is_directory(ex(kParecida)));
  p->senal(SIGCONT);
  SalidaProceso r = p->esperar();
  ASSERT_EQ(r.codigo, 0) << r.error;
  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["estatus"], "COMPLETADO");
  EXPECT_GT(e["peso_zip_mb"].get<double>(), 60);
  esperarArchivoValido(ex(kParecida + ".zip"));

  SalidaProceso otra = ejecutarExportador({"-accion", "eliminar", "-db", kBase}, dir.ruta());
  EXPECT_EQ(otra.codigo, 0) << otra.error;
  EXPECT_TRUE(fs::exists(ex(kParecida + ".zip")));
}

TEST_F(ArchivoTemporalDB, UnaExportacionQueEmpiezaEsperaAQueTermineUnBorrado) {
  // El candado de mantenimiento tomado aquí hace de un borrado largo.
  fs::create_directories(dir.en("exportaciones"));
  int fd = open(ex(".mantenimiento.candado").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  struct flock f {};
  f.l_type = F_WRLCK;
  f.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &f), 0);
  ProcesoEnCurso p({"-accion", "exportar", "-db", kBase, "-modulos", "general", "-password", "c"},
                   dir.ruta());
  usleep(700000);
  EXPECT_TRUE(p.vivo());
  EXPECT_FALSE(fs::exists(ex("estatus.json"))) << "escribió antes de que terminara el borrado";
  EXPECT_FALSE(fs::exists(ex(kBase)));
  close(fd);
  SalidaProceso r = p.esperar();
  EXPECT_EQ(r.codigo, 0) << r.error;
  EXPECT_EQ(estatusJson(dir)["estatus"], "COMPLETADO");
}

TEST_F(ArchivoTemporalDB, EliminarYExportarLaMismaBaseALaVezNuncaSeHacenFallar) {
  for (int ronda = 0; ronda < 8; ++ronda) {
    // La carpeta de una exportación anterior que no llegó al archivo, con muchos reportes: la
    // exportación nueva la vacía y eliminar la borra.
    fs::remove_all(ex(kBase));
    fs::remove(ex(kBase + ".zip"));
    for (int i = 0; i < 15; ++i) fs::create_directories(ex(kBase + "/p" + std::to_string(i)));
    for (int i = 0; i < 1500; ++i)
      escribirArchivo(ex(kBase + "/p" + std::to_string(i / 100) + "/r" + std::to_string(i)), "x");
    ProcesoEnCurso exporta(
        {"-accion", "exportar", "-db", kBase, "-modulos", "general", "-password", "c"}, dir.ruta());
    usleep(static_cast<useconds_t>(ronda * 15000));
    SalidaProceso el = ejecutarExportador({"-accion", "eliminar", "-db", kBase}, dir.ruta());
    SalidaProceso x = exporta.esperar();
    EXPECT_EQ(x.codigo, 0) << "ronda " << ronda << ": " << x.error;
    EXPECT_TRUE(el.codigo == 0 || coincide(el.error, "*se está exportando*"))
        << "ronda " << ronda << ": " << el.error;
    for (const std::string& t : {x.error, el.error, leerArchivo(ex("exportacion.log"))})
      EXPECT_EQ(t.find("No such file"), std::string::npos) << "ronda " << ronda << ": " << t;
    // nunca un árbol mezclado: la exportación completa sin reportes viejos, o nada
    const bool zip = fs::exists(ex(kBase + ".zip"));
    EXPECT_EQ(zip, fs::exists(ex(kBase + "/Clinica.pdf"))) << "ronda " << ronda;
    EXPECT_FALSE(fs::exists(ex(kBase + "/p0"))) << "ronda " << ronda;
  }
}

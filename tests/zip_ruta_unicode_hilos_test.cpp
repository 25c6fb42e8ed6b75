// Ruta Unicode (campo extra 0x7075): un nombre UTF-8 que no es ASCII la lleva en el encabezado
// local y en el directorio central, después del campo AES (y del ZIP64); el nombre y el bit 11 no
// cambian. unzip, el zipfile de Python, 7zz y bsdtar leen los nombres tal cual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "ayuda/zip_cirugia.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/generar_zip.h"
#include "zip/lectura/verificacion_zip.h"

namespace fs = std::filesystem;

namespace {

const std::string kLocale = "LC_ALL=C.UTF-8 ";
constexpr std::uint16_t kIdAes = 0x9901;
constexpr std::uint16_t kIdZip64 = 0x0001;
constexpr std::uint16_t kIdUnicode = 0x7075;
const std::string kExpediente = "clínica_Registros/001 José Núñez/Expediente.pdf";

// Escribe con el escritor una entrada pequeña por nombre; zip64: fuerza el campo ZIP64 en todas.
void escribirEntradas(const std::string& ruta, const std::vector<std::string>& nombres,
                      bool zip64) {
  int fd = open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  Resultado<MaterialAes> m = nuevoMaterial("secreto");
  ASSERT_TRUE(m);
  EscritorZip w(fd, ruta);
  for (std::size_t i = 0; i < nombres.size(); i++) {
    ASSERT_TRUE(w.crearEntrada(nombres[i], m.valor(), ModoEntrada::Deflate, zip64));
    std::string contenido = "entrada " + std::to_string(i) + "\n";
    ASSERT_TRUE(w.escribir(contenido.data(), contenido.size()));
  }
  ASSERT_TRUE(w.cerrar());
  close(fd);
}

// Identificadores de los campos extra; falla si sus largos no recorren el campo exacto.
std::vector<std::uint16_t> ids(const std::string& extra) {
  bool completo = false;
  std::vector<std::uint16_t> r = idsCamposExtra(extra, &completo);
  EXPECT_TRUE(completo) << "campos extra mal medidos";
  return r;
}

bool hay(const std::string& programas) {
  return ejecutarShell("for p in " + programas + "; do command -v $p || exit 1; done").codigo == 0;
}

// Byte a byte: el campo está (con su CRC-32 y el nombre) solo en los nombres UTF-8 no ASCII.
TEST(RutaUnicode, CampoEnEncabezadoLocalYDirectorioCentral) {
  CarpetaDeTrabajo trabajo;
  struct Caso {
    std::string nombre;
    std::string
        crc;  // CRC-32 little-endian del nombre (calculado con zlib de Python); vacío: sin campo
  };
  const std::vector<Caso> casos = {
      {kExpediente, std::string("\x05\xb9\x9c\xff", 4)},
      {"Notas \xF0\x9F\x98\x80.txt", std::string("\xef\xf3\x20\x5e", 4)},  // 4 bytes por carácter
      {"db_Registros/Clinica.pdf", ""},                                    // ASCII
      {"Foto\xE9.jpg", ""},                                                // Latin-1: no es UTF-8
      {"abc\xC3", ""},                                                     // secuencia truncada
      {"\xED\xA0\x80.txt", ""},                                            // sustituto en UTF-8
      {"\xC3\xB1\xC0\xAF", ""},  // válido y luego forma larga
  };
  std::vector<std::string> nombres;
  for (const Caso& c : casos) nombres.push_back(c.nombre);
  escribirEntradas("nombres.zip", nombres, false);
  ArchivoLeido a = leerZip("nombres.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), casos.size());
  for (std::size_t i = 0; i < casos.size(); i++) {
    const Caso& c = casos[i];
    const EntradaLeida& e = a.entradas[i];
    SCOPED_TRACE(c.nombre);
    // El nombre y las banderas (bit 11 limpio) no cambian.
    EXPECT_EQ(e.nombre, c.nombre);
    EXPECT_EQ(e.nombreLocal, c.nombre);
    EXPECT_EQ(e.banderas, 0x0009);
    EXPECT_EQ(e.banderasLocal, 0x0009);
    std::vector<std::uint16_t> esperados = {kIdAes};
    if (!c.crc.empty()) esperados.push_back(kIdUnicode);
    EXPECT_EQ(ids(e.extraLocal), esperados);
    EXPECT_EQ(ids(e.extraCentral), esperados);
    EXPECT_EQ(e.extraLocal, e.extraCentral);
    if (!c.crc.empty()) {
      EXPECT_EQ(campoExtra(e.extraLocal, kIdUnicode), "\x01" + c.crc + c.nombre);
    }
    // El largo del encabezado local cuadra: el descriptor está donde terminan los datos.
    EXPECT_EQ(e.firmaDescriptor, 0x08074b50u);
    EXPECT_EQ(e.largoDescriptor, 16u);
  }
  if (!hay("7zz")) GTEST_SKIP() << "falta 7zz";
  SalidaProceso t = ejecutarShell(kLocale + "7zz t -psecreto nombres.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
}

// Entrada con ZIP64 forzado: el campo ZIP64 del encabezado local sigue justo después del AES, con
// sus 16 bytes, y la ruta Unicode va al final; igual en el directorio central.
TEST(RutaUnicode, DespuesDelCampoZip64EnUnaEntradaForzada) {
  CarpetaDeTrabajo trabajo;
  escribirEntradas("forzada.zip", {kExpediente}, true);
  ArchivoLeido a = leerZip("forzada.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), 1u);
  const EntradaLeida& e = a.entradas[0];
  const std::string unicode = "\x01" + std::string("\x05\xb9\x9c\xff", 4) + kExpediente;
  const std::vector<std::uint16_t> esperados = {kIdAes, kIdZip64, kIdUnicode};

  EXPECT_EQ(e.comprimidoLocal, 0xFFFFFFFFu);
  EXPECT_EQ(e.originalLocal, 0xFFFFFFFFu);
  EXPECT_EQ(ids(e.extraLocal), esperados);
  EXPECT_EQ(e.extraLocal.substr(11, 20),
            std::string("\x01\x00\x10\x00", 4) + std::string(16, '\0'));
  EXPECT_EQ(campoExtra(e.extraLocal, kIdUnicode), unicode);
  EXPECT_EQ(e.largoDescriptor, 24u);
  EXPECT_EQ(e.firmaDescriptor, 0x08074b50u);
  EXPECT_EQ(e.originalDescriptor, 10u);

  EXPECT_EQ(ids(e.extraCentral), esperados);
  EXPECT_EQ(campoExtra(e.extraCentral, kIdZip64).size(), 16u);
  EXPECT_EQ(campoExtra(e.extraCentral, kIdUnicode), unicode);
  EXPECT_EQ(e.versionNecesaria, 45);
  EXPECT_EQ(e.original, 10u);

  if (!hay("7zz bsdtar")) GTEST_SKIP() << "faltan 7zz o bsdtar";
  SalidaProceso t = ejecutarShell(kLocale + "7zz t -psecreto forzada.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  // De una tubería bsdtar solo ve el encabezado local.
  SalidaProceso b = ejecutarShell(
      kLocale + "cat forzada.zip | bsdtar -xOf - --passphrase secreto '" + kExpediente + "'");
  EXPECT_EQ(b.salida, "entrada 0\n") << b.error;
}

// El largo de los campos extra cabe en 16 bits: con el ZIP64 más largo del directorio central
// (28 bytes) quedan 65,487 bytes de nombre para la ruta Unicode; uno más y el nombre va sin ella.
TEST(RutaUnicode, NombreDemasiadoLargoVaSinElCampo) {
  CarpetaDeTrabajo trabajo;
  struct Caso {
    std::size_t largo;
    bool lleva;
  };
  const std::vector<Caso> casos = {{65487, true}, {65488, false}, {65535, false}};
  std::vector<std::string> nombres;
  for (const Caso& c : casos) nombres.push_back("\xC3\xB1" + std::string(c.largo - 2, 'n'));
  escribirEntradas("largos.zip", nombres, true);
  ArchivoLeido a = leerZip("largos.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), casos.size());
  for (std::size_t i = 0; i < casos.size(); i++) {
    const EntradaLeida& e = a.entradas[i];
    SCOPED_TRACE(casos[i].largo);
    EXPECT_EQ(e.nombre, nombres[i]);
    std::vector<std::uint16_t> esperados = {kIdAes, kIdZip64};
    if (casos[i].lleva) esperados.push_back(kIdUnicode);
    EXPECT_EQ(ids(e.extraLocal), esperados);
    EXPECT_EQ(ids(e.extraCentral), esperados);
    EXPECT_EQ(e.firmaDescriptor, 0x08074b50u);
  }
}

// generarZIP con nombres acentuados, leído por programas que no son nuestros.
class LectoresRutaUnicode : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    agregar("exportaciones/clínica/001 José Núñez/Expediente.pdf", kExpediente,
            textoRepetido(30000));
    agregar("exportaciones/clínica/Clinica.pdf", "clínica_Registros/Clinica.pdf", "clínica");
    agregar("cliente/Fotos/ñandú.jpg", "clínica_Archivos/Fotos/ñandú.jpg",
            bytesAleatorios(5000, 7));
    Estado e = generarZIP(archivoDeExportacion("clínica"),
                          carpetasDelArchivo("clínica", "exportaciones/clínica", "cliente"),
                          "secreto", GetParam());
    ASSERT_TRUE(e) << e.mensaje();
    // La lista va al final, con nombre ASCII.
    nombres.push_back("SHA256SUMS.txt");
  }

  void agregar(const std::string& ruta, const std::string& nombre, const std::string& contenido) {
    crearArchivo(ruta, contenido);
    nombres.push_back(nombre);
    contenidos[nombre] = contenido;
  }

  // La carpeta extraída tiene exactamente los archivos esperados, byte a byte.
  void compararExtraido(const std::string& dir) {
    std::size_t archivos = 0;
    for (const auto& it : fs::recursive_directory_iterator(dir)) archivos += it.is_regular_file();
    EXPECT_EQ(archivos, contenidos.size() + 1) << dir;  // con la lista
    EXPECT_TRUE(fs::is_regular_file(dir + "/SHA256SUMS.txt")) << dir;
    for (const auto& [nombre, contenido] : contenidos) {
      std::string ruta = dir + "/" + nombre;
      ASSERT_TRUE(fs::is_regular_file(ruta)) << ruta;
      EXPECT_TRUE(leerArchivo(ruta) == contenido) << ruta;
    }
  }

  CarpetaDeTrabajo trabajo;
  const std::string zip = "exportaciones/clínica.zip";
  std::vector<std::string> nombres;  // en el orden del archivo
  std::map<std::string, std::string> contenidos;
};

// Info-ZIP unzip (que no descifra AES) lista los nombres en UTF-8, no en la página de DOS.
TEST_P(LectoresRutaUnicode, UnzipListaLosNombres) {
  if (!hay("unzip")) GTEST_SKIP() << "falta unzip (paquete unzip)";
  SalidaProceso l = ejecutarShell(kLocale + "unzip -l '" + zip + "'");
  EXPECT_EQ(l.codigo, 0) << l.error;
  for (const std::string& nombre : nombres) {
    EXPECT_NE(l.salida.find("   " + nombre + "\n"), std::string::npos) << nombre << "\n"
                                                                       << l.salida;
  }
  SalidaProceso z = ejecutarShell(kLocale + "unzip -Z1 '" + zip + "'");
  std::string lista;
  for (const std::string& nombre : nombres) lista += nombre + "\n";
  EXPECT_EQ(z.salida, lista) << z.error;
}

// Un Python 3.12 o posterior en el PATH, o vacío. El zipfile de Python lee la ruta Unicode desde
// la versión 3.12; las anteriores (la 3.11 de Debian 12) leen en CP437 todo nombre sin el bit 11.
const std::string& pythonConRutaUnicode() {
  static const std::string python = [] {
    for (const char* p : {"python3", "python3.13", "python3.12"}) {
      std::string cmd = std::string(p) +
                        " -c 'import sys; sys.exit(0 if sys.version_info >= (3, 12) else 1)' "
                        "2>/dev/null";
      if (ejecutarShell(cmd).codigo == 0) return std::string(p);
    }
    return std::string();
  }();
  return python;
}

TEST_P(LectoresRutaUnicode, PythonLeeLosNombres) {
  const std::string& python = pythonConRutaUnicode();
  if (python.empty()) GTEST_SKIP() << "sin Python 3.12 o posterior";
  SalidaProceso r = ejecutarShell(
      kLocale + "PYTHONIOENCODING=utf-8 " + python +
      " -c 'import sys, zipfile; print(*zipfile.ZipFile(sys.argv[1]).namelist(), sep=\"\\n\")' '" +
      zip + "'");
  std::string lista;
  for (const std::string& nombre : nombres) lista += nombre + "\n";
  EXPECT_EQ(r.salida, lista) << r.error;
}

// 7zz y bsdtar extraen con los mismos nombres y los mismos bytes.
TEST_P(LectoresRutaUnicode, SieteZipYBsdtarExtraenIgual) {
  if (!hay("7zz bsdtar")) GTEST_SKIP() << "faltan 7zz o bsdtar";
  SalidaProceso l = ejecutarShell(kLocale + "7zz l -slt '" + zip + "'");
  EXPECT_EQ(l.codigo, 0) << l.error;
  for (const std::string& nombre : nombres) {
    EXPECT_NE(l.salida.find("Path = " + nombre + "\n"), std::string::npos) << nombre;
  }
  SalidaProceso x = ejecutarShell(kLocale + "7zz x -y -psecreto -osiete '" + zip + "'");
  ASSERT_EQ(x.codigo, 0) << x.salida << x.error;
  compararExtraido("siete");

  SalidaProceso t = ejecutarShell(kLocale + "bsdtar -tf '" + zip + "'");
  std::string lista;
  for (const std::string& nombre : nombres) lista += nombre + "\n";
  EXPECT_EQ(t.salida, lista) << t.error;
  fs::create_directories("bsd");
  SalidaProceso b =
      ejecutarShell(kLocale + "bsdtar -xf '../" + zip + "' --passphrase secreto", "bsd");
  ASSERT_EQ(b.codigo, 0) << b.error;
  compararExtraido("bsd");
  fs::create_directories("tuberia");
  SalidaProceso p = ejecutarShell(
      kLocale + "cat '../" + zip + "' | bsdtar -xf - --passphrase secreto", "tuberia");
  ASSERT_EQ(p.codigo, 0) << p.error;
  compararExtraido("tuberia");
}

INSTANTIATE_TEST_SUITE_P(Hilos, LectoresRutaUnicode, ::testing::Values(1, 2, 8),
                         [](const auto& info) { return "hilos" + std::to_string(info.param); });

}  // namespace

// verificar lee la ruta Unicode como 7-Zip y unzip, que muestran y extraen su nombre cuando su
// CRC-32 es el del nombre del encabezado: sin la contraseña se cambia sin tocar los datos, así que
// tiene que ser el mismo nombre, en el encabezado local y en el directorio central.
class RutaUnicodeVerificada : public ::testing::Test {
 protected:
  void SetUp() override {
    escribirConLista("bueno.zip",
                     {{kAna, "caja de ana"},
                      {kJose, "caja de josé"},
                      {kAscii, "clínica"},
                      {"db_Archivos/ñandú.jpg", "ñandú"}},
                     kClave);
    ASSERT_TRUE(verificarZip("bueno.zip", "db.zip", kClave, 2).valido());
  }

  // Los errores de verificar bytes: (entrada, motivo).
  std::vector<std::pair<std::string, std::string>> errores(const std::string& bytes) {
    escribirArchivo("caso.zip", bytes);
    InformeVerificacion inf = verificarZip("caso.zip", "db.zip", kClave, 2);
    std::vector<std::pair<std::string, std::string>> r;
    for (const ErrorEntrada& e : inf.errores) r.emplace_back(e.entrada, e.motivo);
    EXPECT_EQ(inf.totalErrores, r.size());
    return r;
  }

  // El archivo con la ruta Unicode de la entrada i puesta en datos (nullopt: quitada) en los
  // encabezados pedidos.
  static void ponerRuta(PiezasZip& p, std::size_t i, const std::optional<std::string>& datos,
                        bool central = true, bool local = true) {
    if (central) cambiarExtra(p.entradas[i].central, true, kIdUnicode, datos);
    if (local) cambiarExtra(p.entradas[i].local, false, kIdUnicode, datos);
  }
  // Los datos de una ruta Unicode con el nombre visible y el CRC-32 del nombre del encabezado.
  static std::string rutaCon(const std::string& visible, const std::string& delEncabezado) {
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(delEncabezado.data()), delEncabezado.size()));
    std::string r = "\x01";
    for (int i = 0; i < 4; i++) r.push_back(static_cast<char>(crc >> (8 * i)));
    return r + visible;
  }

  const std::string kClave = "clave";
  const std::string kAna = "db_Registros/1001 Ana Núñez/1001 - Caja.pdf";
  const std::string kJose = "db_Registros/1002 José Pérez/1002 - Caja.pdf";
  const std::string kAscii = "db_Registros/Clinica.pdf";
  const std::string kAjena =
      "la ruta Unicode (campo 0x7075) no es la de su nombre: 7-Zip y unzip mostrarían";
  const std::string kLocal =
      "la ruta Unicode (campo 0x7075) del encabezado local no coincide con la del directorio "
      "central";
  CarpetaDeTrabajo trabajo;
};

TEST_F(RutaUnicodeVerificada, NombreQueNoEsElDelEncabezadoFalla) {
  PiezasZip bueno = partirZip("bueno.zip");
  auto con = [&](const std::function<void(PiezasZip&)>& cambiar) {
    PiezasZip p = bueno;
    cambiar(p);
    return armarZip(p);
  };
  // Los nombres de las rutas de dos entradas intercambiados, cada uno con el CRC-32 de su
  // encabezado: lo que 7-Zip muestra y extrae.
  const std::string intercambiadas = con([&](PiezasZip& p) {
    ponerRuta(p, 0, rutaCon(kJose, kAna));
    ponerRuta(p, 1, rutaCon(kAna, kJose));
  });
  struct Caso {
    std::string nombre;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> errores;
  } casos[] = {
      {"nombres de las rutas de dos entradas intercambiados",
       intercambiadas,
       {{kAna, kAjena}, {kJose, kAjena}}},
      {"campos de ruta de dos entradas intercambiados enteros",
       con([&](PiezasZip& p) {
         ponerRuta(p, 0, extraDe(bueno.entradas[1].central, true, kIdUnicode));
         ponerRuta(p, 1, extraDe(bueno.entradas[0].central, true, kIdUnicode));
       }),
       {{kAna, kAjena}, {kJose, kAjena}}},
      {"otro nombre con el CRC-32 del nombre del encabezado",
       con([&](PiezasZip& p) { ponerRuta(p, 0, rutaCon(kAna + ".exe", kAna)); }),
       {{kAna, kAjena}}},
      {"ruta agregada a un nombre ASCII",
       con([&](PiezasZip& p) { ponerRuta(p, 2, rutaCon("Reporte secreto.txt", kAscii)); }),
       {{kAscii, kAjena}}},
      {"ruta que sale de la carpeta",
       con([&](PiezasZip& p) {
         ponerRuta(p, 3, rutaCon("../../fuera.jpg", nombreDe(p.entradas[3].central, true)));
       }),
       {{"db_Archivos/ñandú.jpg", kAjena}}},
      {"ruta quitada de los dos encabezados",
       con([&](PiezasZip& p) { ponerRuta(p, 1, std::nullopt); }),
       {{kJose, "le falta la ruta Unicode (campo 0x7075) de su nombre"}}},
      {"ruta cambiada solo en el encabezado local",
       con([&](PiezasZip& p) { ponerRuta(p, 1, rutaCon(kAna, kJose), false, true); }),
       {{kJose, kLocal}}},
      {"ruta quitada solo del encabezado local",
       con([&](PiezasZip& p) { ponerRuta(p, 1, std::nullopt, false, true); }),
       {{kJose, kLocal}}},
      {"ruta quitada de un nombre que dice ser UTF-8 (bit 11)",
       con([&](PiezasZip& p) {
         ponerRuta(p, 1, std::nullopt);
         ponerLE(p.entradas[1].central, 8, 0x0809, 2);
         ponerLE(p.entradas[1].local, 6, 0x0809, 2);
       }),
       {}},
      {"ruta agregada solo al encabezado local de un nombre ASCII",
       con([&](PiezasZip& p) { ponerRuta(p, 2, rutaCon(kAscii, kAscii), false, true); }),
       {{kAscii, kLocal}}},
  };
  for (const Caso& c : casos) {
    std::vector<std::pair<std::string, std::string>> e = errores(c.bytes);
    ASSERT_EQ(e.size(), c.errores.size()) << c.nombre;
    for (std::size_t i = 0; i < e.size(); i++) {
      EXPECT_EQ(e[i].first, c.errores[i].first) << c.nombre;
      EXPECT_EQ(e[i].second.rfind(c.errores[i].second, 0), 0u) << c.nombre << ": " << e[i].second;
    }
  }
  // 7-Zip extrae cada entrada intercambiada con el nombre de la otra.
  if (!hay("7zz")) GTEST_SKIP() << "falta 7zz";
  escribirArchivo("intercambiadas.zip", intercambiadas);
  SalidaProceso l = ejecutarShell(kLocale + "7zz l -slt intercambiadas.zip");
  ASSERT_NE(l.salida.find("Path = " + kAna + "\n"), std::string::npos) << l.salida;
  EXPECT_LT(l.salida.find("Path = " + kJose + "\n"), l.salida.find("Path = " + kAna + "\n"))
      << l.salida;
}

// Cada byte cambiado de la ruta Unicode del directorio central (versión, CRC-32, nombre) hace
// fallar a su entrada y solo a ella.
TEST_F(RutaUnicodeVerificada, CadaByteCambiadoDeLaRutaFalla) {
  PiezasZip bueno = partirZip("bueno.zip");
  const std::string ruta = extraDe(bueno.entradas[1].central, true, kIdUnicode).value();
  for (std::size_t i = 0; i < ruta.size(); i++) {
    PiezasZip p = bueno;
    std::string cambiada = ruta;
    cambiada[i] = static_cast<char>(cambiada[i] ^ 0x04);
    cambiarExtra(p.entradas[1].central, true, kIdUnicode, cambiada);
    std::vector<std::pair<std::string, std::string>> e = errores(armarZip(p));
    ASSERT_EQ(e.size(), 1u) << i;
    EXPECT_EQ(e[0].first, kJose) << i;
    EXPECT_EQ(e[0].second.rfind(kAjena, 0), 0u) << i << ": " << e[0].second;
  }
}

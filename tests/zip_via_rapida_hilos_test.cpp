// Vía rápida: las entradas cuyo comienzo Deflate casi no reduce van en bloques almacenados, y las
// que se comprimen salen con los mismos bytes que sin ella, en uno y dos hilos.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "ayuda/zip_descifrado.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "util/directorios.h"
#include "zip/escritura/compresion_paralela.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/generar_zip.h"

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "contraseña ñ";
const std::string kLocale = "LC_ALL=C.UTF-8 ";

struct Caso {
  std::string nombre;
  std::string contenido;
  bool almacenado;  // lo que debe decidir la prueba de los primeros 64 KiB
};

// Los bytes de las cuatro fuentes de assets/ comprimidos con zlib: datos Deflate reales.
std::string fuentesDesinfladas() {
  std::string fuentes;
  for (const char* f : {"Regular", "Bold", "Italic", "BoldItalic"})
    fuentes += leerArchivo(dirFuente() + "/assets/LiberationSerif-" + f + ".ttf");
  uLongf largo = compressBound(fuentes.size());
  std::string salida(largo, '\0');
  compress2(reinterpret_cast<Bytef*>(salida.data()), &largo,
            reinterpret_cast<const Bytef*>(fuentes.data()), fuentes.size(), 9);
  salida.resize(largo);
  return salida;
}

// Tamaños alrededor de los 64 KiB de la prueba, de los 65,535 bytes de un bloque almacenado y de
// los bloques de dos hilos; archivos de varios MB.
const std::vector<Caso>& casos() {
  static const std::vector<Caso> c = {
      {"vacio.txt", "", false},
      {"un_byte.bin", bytesAleatorios(1, 1), true},
      {"foto_64k.jpg", bytesAleatorios(64 * 1024, 2), true},
      {"foto_64k_mas_1.png", bytesAleatorios(64 * 1024 + 1, 3), true},
      {"dos_bloques_justos.bin", bytesAleatorios(2 * 65535, 4), true},
      {"bloque_paralelo_justo.bin", bytesAleatorios(kBloqueParalelo, 5), true},
      {"estudio.dcm", bytesAleatorios(3 * 1024 * 1024 + 4321, 6), true},
      {"fuentes.docx", fuentesDesinfladas(), true},
      {"texto_64k.pdf", textoRepetido(64 * 1024), false},
      {"texto_64k_mas_1.pdf", textoRepetido(64 * 1024 + 1), false},
      {"texto_bloque_paralelo.txt", textoRepetido(kBloqueParalelo), false},
      {"respaldo.sql", textoRepetido(3 * 1024 * 1024 + 999), false},
      // Decide el comienzo: lo incompresible que sigue se comprime con lo demás.
      {"texto_y_luego_foto.pdf", textoRepetido(70000) + bytesAleatorios(400000, 7), false},
  };
  return c;
}

std::size_t bloquesPara(std::size_t n) {
  return (n + 65534) / 65535;
}

// Entradas de un archivo escrito por generarZIP, descifradas, por nombre dentro del prefijo.
std::map<std::string, EntradaDescifrada> descifrarTodo(const std::string& ruta,
                                                       const ArchivoLeido& a) {
  const std::string bytes = leerArchivo(ruta);
  std::map<std::string, EntradaDescifrada> r;
  for (const EntradaLeida& e : a.entradas) r[e.nombre] = descifrarEntrada(bytes, e, kPassword);
  return r;
}

class ViaRapida : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    for (const Caso& c : casos()) crearArchivo("cliente/" + c.nombre, c.contenido);
    fs::create_directories("exportaciones/db");
    crearArchivo("exportaciones/db/Clinica.pdf", textoRepetido(5000));
  }

  // Genera el archivo con o sin vía rápida y lo deja en ruta.
  ArchivoLeido generar(bool viaRapida, const std::string& ruta) {
    Estado e = generarZIP(archivoDeExportacion("db"),
                          carpetasDelArchivo("db", "exportaciones/db", "cliente"), kPassword,
                          GetParam(), viaRapida);
    EXPECT_TRUE(e) << e.mensaje();
    fs::rename("exportaciones/db.zip", ruta);
    return leerZip(ruta);
  }

  CarpetaDeTrabajo trabajo;
};

TEST_P(ViaRapida, LectoresIndependientesExtraenLoMismo) {
  if (ejecutarShell("command -v 7zz && command -v bsdtar").codigo != 0)
    GTEST_SKIP() << "faltan 7zz o bsdtar (paquetes 7zip y libarchive-tools)";
  ArchivoLeido a = generar(true, "db.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), casos().size() + 2);  // Clinica.pdf, los casos y la lista
  for (const EntradaLeida& e : a.entradas) {
    EXPECT_EQ(e.comprimidoDescriptor, e.comprimido) << e.nombre;
    EXPECT_EQ(e.originalDescriptor, e.original) << e.nombre;
  }

  SalidaProceso t = ejecutarShell(kLocale + "7zz t -p'" + kPassword + "' db.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  EXPECT_NE(t.salida.find("Everything is Ok"), std::string::npos) << t.salida;

  SalidaProceso x = ejecutarShell(kLocale + "7zz x -y -p'" + kPassword + "' -osiete db.zip");
  ASSERT_EQ(x.codigo, 0) << x.salida << x.error;
  fs::create_directories("bsd");
  SalidaProceso b =
      ejecutarShell(kLocale + "bsdtar -xf ../db.zip --passphrase '" + kPassword + "'", "bsd");
  ASSERT_EQ(b.codigo, 0) << b.error;
  for (const std::string dir : {"siete", "bsd"}) {
    for (const Caso& c : casos()) {
      EXPECT_TRUE(leerArchivo(dir + "/db_Archivos/" + c.nombre) == c.contenido)
          << dir << ": " << c.nombre;
    }
  }
}

TEST_P(ViaRapida, IncompresiblesEnBloquesAlmacenadosCompresiblesConDeflate) {
  ArchivoLeido a = generar(true, "db.zip");
  ASSERT_EQ(a.error, "");
  std::map<std::string, EntradaDescifrada> d = descifrarTodo("db.zip", a);
  std::map<std::string, std::uint64_t> comprimido;
  for (const EntradaLeida& e : a.entradas) comprimido[e.nombre] = e.comprimido;

  for (const Caso& c : casos()) {
    SCOPED_TRACE(c.nombre);
    const std::string nombre = "db_Archivos/" + c.nombre;
    const EntradaDescifrada& e = d[nombre];
    ASSERT_EQ(e.error, "");
    if (c.almacenado) {
      BloquesLeidos b = leerBloquesAlmacenados(e.flujo);
      ASSERT_EQ(b.error, "");
      EXPECT_TRUE(b.datos == c.contenido);
      const std::size_t n = bloquesPara(c.contenido.size());
      ASSERT_EQ(b.largos.size(), n);
      for (std::size_t i = 0; i + 1 < n; i++) {
        EXPECT_EQ(b.largos[i], 65535u) << "bloque " << i;
        EXPECT_FALSE(b.finales[i]) << "bloque " << i;
      }
      EXPECT_TRUE(b.finales.back());
      // Sal, verificador, datos con 5 bytes por bloque y código de autenticación.
      EXPECT_EQ(comprimido[nombre], 16 + 2 + c.contenido.size() + 5 * n + 10);
    } else {
      EXPECT_NE(tipoPrimerBloque(e.flujo), 0);
      Inflado i = inflarCrudo(e.flujo);
      ASSERT_EQ(i.error, "");
      EXPECT_TRUE(i.datos == c.contenido);
    }
  }
  // La entrada vacía conserva el flujo Deflate vacío de siempre.
  EXPECT_EQ(d["db_Archivos/vacio.txt"].flujo, std::string("\x03\x00", 2));
}

TEST_P(ViaRapida, LoCompresibleSaleIgualQueSinViaRapida) {
  ArchivoLeido con = generar(true, "con.zip");
  ArchivoLeido sin = generar(false, "sin.zip");
  ASSERT_EQ(con.error, "");
  ASSERT_EQ(sin.error, "");
  ASSERT_EQ(con.entradas.size(), sin.entradas.size());
  std::map<std::string, EntradaDescifrada> dCon = descifrarTodo("con.zip", con);
  std::map<std::string, EntradaDescifrada> dSin = descifrarTodo("sin.zip", sin);
  for (std::size_t i = 0; i < con.entradas.size(); i++) {
    EXPECT_EQ(con.entradas[i].nombre, sin.entradas[i].nombre);
    EXPECT_EQ(con.entradas[i].original, sin.entradas[i].original);
  }
  std::vector<std::string> compresibles = {"db_Registros/Clinica.pdf"};
  for (const Caso& c : casos()) {
    const std::string nombre = "db_Archivos/" + c.nombre;
    ASSERT_EQ(dSin[nombre].error, "") << nombre;
    ASSERT_EQ(dCon[nombre].error, "") << nombre;
    if (c.almacenado) {
      // El interruptor actúa: sin vía rápida, Deflate decide sus propios bloques.
      EXPECT_NE(dCon[nombre].flujo, dSin[nombre].flujo) << nombre;
      EXPECT_TRUE(inflarCrudo(dSin[nombre].flujo).datos == c.contenido) << nombre;
    } else {
      compresibles.push_back(nombre);
    }
  }
  for (const std::string& nombre : compresibles) {
    EXPECT_TRUE(dCon[nombre].flujo == dSin[nombre].flujo) << nombre;
  }
}

TEST_P(ViaRapida, ElContadorDeLeidosLlegaJustoAlTamanoDeLosArchivos) {
  // lo que hay que empacar, contado a mano y como lo mide la exportación antes del archivo
  std::uint64_t total = leerArchivo("exportaciones/db/Clinica.pdf").size();
  for (const Caso& c : casos()) total += c.contenido.size();
  ASSERT_EQ(dirStats("exportaciones/db").bytes + dirStats("cliente").bytes, total);
  // con la vía rápida los incompresibles van almacenados; sin ella, todo por Deflate
  for (bool viaRapida : {true, false}) {
    std::atomic<std::uint64_t> leidos{0};
    Estado e = generarZIP(archivoDeExportacion("db"),
                          carpetasDelArchivo("db", "exportaciones/db", "cliente"), kPassword,
                          GetParam(), viaRapida, &leidos);
    ASSERT_TRUE(e) << e.mensaje();
    EXPECT_EQ(leidos.load(), total) << "viaRapida " << viaRapida;
    fs::remove("exportaciones/db.zip");
  }
}

INSTANTIATE_TEST_SUITE_P(Hilos, ViaRapida, ::testing::Values(1, 2, 8),
                         [](const auto& info) { return "hilos" + std::to_string(info.param); });

// En dos hilos los datos de los bloques almacenados los cifran los hilos de trabajo, cada bloque
// leído en su posición del flujo: descifrado, cada flujo almacenado es byte a byte el de un hilo
// (mismos bloques, largos y marcas de final), y cada entrada mide lo mismo.
TEST(ViaRapidaHilos, AlmacenadosEnDosHilosIgualesAUnHilo) {
  CarpetaDeTrabajo trabajo;
  for (const Caso& c : casos()) crearArchivo("cliente/" + c.nombre, c.contenido);
  // Varios archivos almacenados seguidos: sus bloques se cifran a la vez que las claves de otros.
  for (int i = 0; i < 6; i++)
    crearArchivo("cliente/serie/foto" + std::to_string(i) + ".jpg",
                 bytesAleatorios(40000 + 150000 * i, 20 + i));
  fs::create_directories("exportaciones/db");
  std::map<std::string, EntradaDescifrada> d[2];
  std::map<std::string, std::uint64_t> comprimido[2];
  for (int hilos : {1, 2}) {
    Estado e =
        generarZIP(archivoDeExportacion("db"),
                   carpetasDelArchivo("db", "exportaciones/db", "cliente"), kPassword, hilos);
    ASSERT_TRUE(e) << e.mensaje();
    const std::string ruta = "h" + std::to_string(hilos) + ".zip";
    fs::rename("exportaciones/db.zip", ruta);
    ArchivoLeido a = leerZip(ruta);
    ASSERT_EQ(a.error, "");
    d[hilos - 1] = descifrarTodo(ruta, a);
    for (const EntradaLeida& ent : a.entradas) comprimido[hilos - 1][ent.nombre] = ent.comprimido;
  }
  ASSERT_EQ(d[0].size(), d[1].size());
  std::size_t almacenadas = 0;
  for (const auto& [nombre, uno] : d[0]) {
    SCOPED_TRACE(nombre);
    const EntradaDescifrada& dos = d[1][nombre];
    ASSERT_EQ(uno.error, "");
    ASSERT_EQ(dos.error, "");
    if (tipoPrimerBloque(uno.flujo) != 0) continue;  // Deflate: en dos hilos son otros bloques
    almacenadas++;
    EXPECT_EQ(leerBloquesAlmacenados(dos.flujo).error, "");
    EXPECT_TRUE(dos.flujo == uno.flujo);
    EXPECT_EQ(comprimido[1][nombre], comprimido[0][nombre]);
  }
  EXPECT_EQ(almacenadas, 6u + 7u);  // la serie y los siete casos almacenados
}

// Escribe con el escritor en un hilo, con la sal y las claves fijas, cada contenido en trozos de
// los tamaños que da trozo; devuelve los bytes del archivo.
std::string escribirConTrozos(const std::vector<const Caso*>& entradas, bool viaRapida,
                              const MaterialAes& material,
                              const std::function<std::size_t()>& trozo) {
  const std::string ruta = "trozos.zip";
  int fd = open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  EXPECT_GE(fd, 0);
  {
    EscritorZip w(fd, ruta, 1, viaRapida);
    for (const Caso* c : entradas) {
      EXPECT_TRUE(w.crearEntrada(c->nombre, material, ModoEntrada::Deflate));
      for (std::size_t p = 0; p < c->contenido.size();) {
        std::size_t k = std::min(trozo(), c->contenido.size() - p);
        EXPECT_TRUE(w.escribir(c->contenido.data() + p, k));
        p += k;
      }
    }
    EXPECT_TRUE(w.cerrar());
  }
  close(fd);
  return leerArchivo(ruta);
}

// Deflate nivel 5 crudo de todo el contenido en una sola llamada: la referencia independiente de
// la salida de un hilo.
std::string deflateDeUnaVez(const std::string& datos) {
  CompresorDeflate c(kNivelDeflate, kDeflateCrudo);
  z_stream& z = c.z();
  std::string salida(deflateBound(&z, datos.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  z.avail_in = static_cast<uInt>(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(salida.data());
  z.avail_out = static_cast<uInt>(salida.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  salida.resize(z.total_out);
  return salida;
}

// En un hilo, el archivo no depende de cómo llegan los datos; con lo compresible es byte a byte el
// de sin vía rápida, y cada flujo es el Deflate del contenido de una sola vez.
TEST(ViaRapidaEscritor, TrozosCualesquieraYLoCompresibleIgualAlDeflateDeUnaVez) {
  CarpetaDeTrabajo trabajo;
  Resultado<MaterialAes> m = nuevoMaterial(kPassword);
  ASSERT_TRUE(m);
  std::vector<const Caso*> todas, compresibles;
  for (const Caso& c : casos()) {
    todas.push_back(&c);
    if (!c.almacenado) compresibles.push_back(&c);
  }
  std::mt19937 gen(11);
  const std::vector<std::pair<std::string, std::function<std::size_t()>>> trozos = {
      {"de una vez", [] { return std::size_t{1} << 40; }},
      {"64 KiB", [] { return std::size_t{65536}; }},
      {"1000 bytes", [] { return std::size_t{1000}; }},
      {"al azar", [&gen] { return std::size_t{1} + gen() % 140000; }},
  };
  const std::string todasDeUnaVez = escribirConTrozos(todas, true, m.valor(), trozos[0].second);
  for (const auto& [nombre, trozo] : trozos) {
    SCOPED_TRACE(nombre);
    EXPECT_TRUE(escribirConTrozos(todas, true, m.valor(), trozo) == todasDeUnaVez);
    const std::string con = escribirConTrozos(compresibles, true, m.valor(), trozo);
    const std::string sin = escribirConTrozos(compresibles, false, m.valor(), trozo);
    EXPECT_TRUE(con == sin);
  }

  crearArchivo("compresibles.zip",
               escribirConTrozos(compresibles, true, m.valor(), trozos[3].second));
  ArchivoLeido a = leerZip("compresibles.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), compresibles.size());
  const std::string bytes = leerArchivo("compresibles.zip");
  for (std::size_t i = 0; i < compresibles.size(); i++) {
    EntradaDescifrada d = descifrarEntrada(bytes, a.entradas[i], kPassword);
    ASSERT_EQ(d.error, "") << compresibles[i]->nombre;
    EXPECT_TRUE(d.flujo == deflateDeUnaVez(compresibles[i]->contenido)) << compresibles[i]->nombre;
  }
}

}  // namespace

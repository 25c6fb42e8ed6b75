// ZIP64: más de 65,535 entradas y el límite de 32 bits de una entrada sin ZIP64 (rápidas,
// siempre); una entrada de más de 4 GiB, un desplazamiento de más de 4 GiB y un archivo que crece
// más allá de 4 GiB mientras se archiva (lentas: solo con EXPORTADOR_PRUEBAS_LENTAS=1;
// scripts/bench-zip.sh --lentas).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/lector_zip.h"
#include "ayuda/zip_sellada.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "util/descriptor_archivo.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/generar_zip.h"
#include "zip/lectura/directorio_zip.h"

namespace fs = std::filesystem;

namespace {

bool pruebasLentas() {
  const char* v = std::getenv("EXPORTADOR_PRUEBAS_LENTAS");
  return v && std::string(v) == "1";
}

bool hayLectores() {
  return ejecutarShell("command -v 7zz && command -v bsdtar").codigo == 0;
}

std::string nombreNumero(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "d%03d/%05d.txt", i / 1000, i);
  return buf;
}

// Escribe n entradas pequeñas con el escritor; una sola derivación de claves para todas, para que
// la prueba sea rápida (cada entrada sigue siendo una entrada AE-2 válida).
void escribirMuchas(const std::string& ruta, int n) {
  int fd = open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  Resultado<MaterialAes> m = nuevoMaterial("secreto");
  ASSERT_TRUE(m);
  EscritorZip w(fd, ruta);
  for (int i = 0; i < n; i++) {
    ASSERT_TRUE(w.crearEntrada(nombreNumero(i), m.valor(), ModoEntrada::Deflate));
    std::string contenido = "entrada " + std::to_string(i) + "\n";
    ASSERT_TRUE(w.escribir(contenido.data(), contenido.size()));
  }
  ASSERT_TRUE(w.cerrar());
  close(fd);
}

TEST(Zip64, MasDe65535EntradasUsanElRegistroFinalZip64) {
  CarpetaDeTrabajo trabajo;
  const int n = 65600;
  escribirMuchas("muchas.zip", n);
  ArchivoLeido a = leerZip("muchas.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_TRUE(a.zip64);
  EXPECT_EQ(a.cuentaDisco, 0xFFFF);
  EXPECT_EQ(a.cuentaTotal, 0xFFFF);
  EXPECT_EQ(a.tamanoCentral32, 0xFFFFFFFFu);
  EXPECT_EQ(a.inicioCentral32, 0xFFFFFFFFu);
  EXPECT_EQ(a.cuenta64, static_cast<std::uint64_t>(n));
  EXPECT_EQ(a.hechoPor64, 45);
  EXPECT_EQ(a.necesaria64, 45);
  EXPECT_EQ(a.finalZip64, a.finCentral);                    // el registro ZIP64 sigue al directorio
  EXPECT_EQ(a.finalZip64 + 56 + 20 + 22, a.tamanoArchivo);  // registro, localizador, registro final
  ASSERT_EQ(a.entradas.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(a.entradas.back().nombre, nombreNumero(n - 1));
  // Las entradas pequeñas no llevan ZIP64.
  EXPECT_EQ(a.entradas.back().versionNecesaria, 20);
  EXPECT_EQ(a.entradas.back().extraCentral.size(), 11u);
  // El lector de verificar toma el registro ZIP64 del escritor y sus 65,600 entradas sin defectos.
  {
    DescriptorArchivo fd(open("muchas.zip", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.abierto());
    Resultado<DirectorioZip> dir = leerDirectorioZip({fd.get(), a.tamanoArchivo});
    ASSERT_TRUE(dir) << dir.mensaje();
    ASSERT_EQ(dir.valor().entradas.size(), static_cast<std::size_t>(n));
    for (const EntradaDirectorio& e : dir.valor().entradas)
      ASSERT_EQ(e.defecto, nullptr) << e.nombre << ": " << e.defecto;
  }

  if (!hayLectores()) GTEST_SKIP() << "faltan 7zz o bsdtar";
  SalidaProceso l = ejecutarShell("7zz l muchas.zip | tail -1");
  EXPECT_NE(l.salida.find("65600 files"), std::string::npos) << l.salida << l.error;
  SalidaProceso e = ejecutarShell("7zz e -so -psecreto muchas.zip " + nombreNumero(n - 1));
  EXPECT_EQ(e.salida, "entrada 65599\n") << e.error;
  SalidaProceso b = ejecutarShell("bsdtar -tf muchas.zip | wc -l");
  EXPECT_EQ(std::stoi(b.salida), n) << b.error;
  SalidaProceso x =
      ejecutarShell("bsdtar -xOf muchas.zip --passphrase secreto " + nombreNumero(70000 - 4500));
  EXPECT_EQ(x.salida, "entrada 65500\n") << x.error;
}

TEST(Zip64, Exactamente65534EntradasSinZip64) {
  CarpetaDeTrabajo trabajo;
  escribirMuchas("justas.zip", 65534);
  ArchivoLeido a = leerZip("justas.zip");
  ASSERT_EQ(a.error, "");
  EXPECT_FALSE(a.zip64);
  EXPECT_EQ(a.cuentaTotal, 65534);
}

// generarZIP de verdad sobre más de 65,535 archivos (una derivación de claves por entrada).
TEST(Zip64, GenerarZipConMasDe65535Archivos) {
  if (!pruebasLentas()) GTEST_SKIP() << "lenta: EXPORTADOR_PRUEBAS_LENTAS=1";
  CarpetaDeTrabajo trabajo;
  const int n = 65536;
  for (int i = 0; i < n; i++)
    crearArchivo("exportaciones/db/" + nombreNumero(i), std::to_string(i));
  Estado e = generarZIP(archivoDeExportacion("db"),
                        carpetasDelArchivo("db", "exportaciones/db", ""), "secreto");
  ASSERT_TRUE(e) << e.mensaje();
  ArchivoLeido a = leerZip("exportaciones/db.zip");
  ASSERT_EQ(a.error, "");
  EXPECT_TRUE(a.zip64);
  EXPECT_EQ(a.cuenta64, static_cast<std::uint64_t>(n) + 1);  // con la lista al final
  if (!hayLectores()) GTEST_SKIP() << "faltan 7zz o bsdtar";
  SalidaProceso t = ejecutarShell("7zz t -psecreto exportaciones/db.zip | tail -3");
  EXPECT_NE(t.salida.find("Files: 65537"), std::string::npos) << t.salida << t.error;
}

// Una entrada de más de 4 GiB (archivo disperso): campo ZIP64 en el encabezado local con tamaños
// 0xFFFFFFFF y ceros, descriptor de 24 bytes, versión 45 en el directorio central.
TEST(Zip64, EntradaDeMasDe4GiB) {
  if (!pruebasLentas()) GTEST_SKIP() << "lenta: EXPORTADOR_PRUEBAS_LENTAS=1";
  CarpetaDeTrabajo trabajo;
  const std::uint64_t tamano = (4ull << 30) + (1 << 20);
  crearArchivo("exportaciones/db/Pequeno.pdf", "pequeño");
  {
    int fd = open("exportaciones/db/Grande.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string fin = "fin del archivo";
    ASSERT_EQ(pwrite(fd, fin.data(), fin.size(), static_cast<off_t>(tamano - fin.size())),
              static_cast<ssize_t>(fin.size()));
    close(fd);
  }
  Estado e = generarZIP(archivoDeExportacion("db"),
                        carpetasDelArchivo("db", "exportaciones/db", ""), "secreto");
  ASSERT_TRUE(e) << e.mensaje();
  ArchivoLeido a = leerZip("exportaciones/db.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), 3u);  // con la lista al final
  EXPECT_EQ(a.entradas[2].nombre, "SHA256SUMS.txt");
  const EntradaLeida& g = a.entradas[0];
  EXPECT_EQ(g.nombre, "db_Registros/Grande.bin");
  EXPECT_EQ(g.comprimidoLocal, 0xFFFFFFFFu);
  EXPECT_EQ(g.originalLocal, 0xFFFFFFFFu);
  bool hallado = false;
  EXPECT_EQ(campoExtra(g.extraLocal, 0x0001, &hallado), std::string(16, '\0'));
  EXPECT_TRUE(hallado);
  EXPECT_EQ(campoExtra(g.extraLocal, 0x9901), std::string("\x02\x00"
                                                          "AE\x03\x08\x00",
                                                          7));
  EXPECT_EQ(g.largoDescriptor, 24u);
  EXPECT_EQ(g.originalDescriptor, tamano);
  EXPECT_EQ(g.comprimidoDescriptor, g.comprimido);
  EXPECT_EQ(g.versionNecesaria, 45);
  EXPECT_EQ(g.hechoPor, 20);
  EXPECT_EQ(g.original32, 0xFFFFFFFFu);
  EXPECT_EQ(g.comprimido32, 0xFFFFFFFFu);
  EXPECT_EQ(g.original, tamano);
  const EntradaLeida& p = a.entradas[1];
  EXPECT_EQ(p.versionNecesaria, 20);
  EXPECT_EQ(p.largoDescriptor, 16u);
  EXPECT_EQ(p.desplazamiento, g.finDescriptor);
  EXPECT_FALSE(a.zip64);  // ni la cuenta ni los desplazamientos lo necesitan

  if (!hayLectores()) GTEST_SKIP() << "faltan 7zz o bsdtar";
  SalidaProceso t = ejecutarShell("7zz t -psecreto exportaciones/db.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  SalidaProceso b = ejecutarShell(
      "cat exportaciones/db.zip | bsdtar -xOf - --passphrase secreto db_Registros/Grande.bin | "
      "tail -c 15");
  EXPECT_EQ(b.salida, "fin del archivo") << b.error;
}

// Una entrada que empieza después de 4 GiB: desplazamiento 0xFFFFFFFF con el campo ZIP64 solo
// con el desplazamiento, y registro final ZIP64 porque el directorio central también empieza allí.
// Los datos de la primera entrada son bloques Deflate almacenados (sin compresión), para no
// esperar a Deflate.
TEST(Zip64, DesplazamientoDeMasDe4GiB) {
  if (!pruebasLentas()) GTEST_SKIP() << "lenta: EXPORTADOR_PRUEBAS_LENTAS=1";
  CarpetaDeTrabajo trabajo;
  const int bloques = 65600;  // 65600 × 65535 bytes > 4 GiB
  {
    int fd = open("lejos.zip", O_RDWR | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    EscritorZip w(fd, "lejos.zip");
    Resultado<MaterialAes> m = nuevoMaterial("secreto");
    ASSERT_TRUE(m);
    EntradaSelladaDePrueba grande(w, m.valor());
    ASSERT_TRUE(grande.abrir("grande.bin", true));
    std::vector<std::uint8_t> bloque(5 + 65535, 0);
    for (int i = 0; i < bloques; i++) {
      bloque[0] = 0x00;  // bloque almacenado, no final
      bloque[1] = 0xFF;
      bloque[2] = 0xFF;
      bloque[3] = 0x00;
      bloque[4] = 0x00;
      std::fill(bloque.begin() + 5, bloque.end(), 0);
      ASSERT_TRUE(grande.escribir(bloque.data(), bloque.size(), 65535));
    }
    // Un bloque fijo final vacío cierra el flujo.
    std::uint8_t fin[2] = {0x03, 0x00};
    ASSERT_TRUE(grande.escribir(fin, sizeof fin, 0));
    // Quien da datos ya sellados da también el SHA-256 de los originales.
    ASSERT_TRUE(grande.terminar(ResumenBinario{}));
    ASSERT_TRUE(w.crearEntrada("chico.txt", "secreto", ModoEntrada::Deflate));
    ASSERT_TRUE(w.escribir("chico\n", 6));
    ASSERT_TRUE(w.cerrar());
    close(fd);
  }
  ArchivoLeido a = leerZip("lejos.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), 2u);
  const EntradaLeida& c = a.entradas[1];
  EXPECT_EQ(c.desplazamiento32, 0xFFFFFFFFu);
  EXPECT_GT(c.desplazamiento, 0xFFFFFFFFull);
  EXPECT_EQ(c.desplazamiento, a.entradas[0].finDescriptor);
  EXPECT_EQ(campoExtra(c.extraCentral, 0x0001).size(), 8u);
  EXPECT_EQ(c.versionNecesaria, 20);
  EXPECT_EQ(c.original, 6u);
  EXPECT_TRUE(a.zip64);
  EXPECT_EQ(a.cuenta64, 2u);
  EXPECT_EQ(a.cuentaTotal, 0xFFFF);
  EXPECT_GT(a.inicioCentral64, 0xFFFFFFFFull);
  if (!hayLectores()) GTEST_SKIP() << "faltan 7zz o bsdtar";
  SalidaProceso t = ejecutarShell("7zz t -psecreto lejos.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  SalidaProceso b = ejecutarShell("bsdtar -xOf lejos.zip --passphrase secreto chico.txt");
  EXPECT_EQ(b.salida, "chico\n") << b.error;
}

// Una entrada abierta sin ZIP64 cuyos tamaños dejan de caber en 32 bits (el archivo creció después
// de decidirlo) es un error, nunca un descriptor de 64 bits tras un encabezado local sin ZIP64.
// Los trozos sellados declaran tamaños originales grandes con pocos bytes, sin leer 4 GiB.
TEST(Zip64, EntradaSinZip64QuePasaDe32BitsFalla) {
  const std::uint64_t k4G = 0x100000000ull;
  struct Caso {
    const char* nombre;
    bool zip64;
    std::vector<std::uint64_t> originales;  // lo que declara cada trozo
    bool falla;
  };
  const Caso casos[] = {
      {"justo bajo el límite", false, {k4G - 2}, false},
      {"en el límite", false, {k4G - 1}, true},
      {"crece en dos trozos", false, {3ull << 30, 2ull << 30}, true},
      {"con ZIP64 desde el encabezado", true, {3ull << 30, 2ull << 30}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    CarpetaDeTrabajo trabajo;
    int fd = open("c.zip", O_RDWR | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    Estado fin = exito();
    {
      EscritorZip w(fd, "c.zip");
      Resultado<MaterialAes> m = nuevoMaterial("secreto");
      ASSERT_TRUE(m);
      EntradaSelladaDePrueba crece(w, m.valor());
      ASSERT_TRUE(crece.abrir("dir/crece.bin", c.zip64));
      Estado e = exito();
      for (std::uint64_t n : c.originales) {
        std::uint8_t trozo[2] = {0x00, 0x00};  // bytes cualesquiera: solo cuentan los tamaños
        e = crece.escribir(trozo, sizeof trozo, n);
        if (!e) break;
      }
      ASSERT_TRUE(crece.terminar(ResumenBinario{}));
      fin = w.cerrar();
      // El primer error, de la escritura o del cierre, queda como resultado del archivo.
      if (!e) {
        EXPECT_EQ(fin.mensaje(), e.mensaje());
      }
    }
    close(fd);
    if (c.falla) {
      ASSERT_FALSE(fin);
      EXPECT_EQ(fin.mensaje(),
                "el archivo dir/crece.bin creció más allá de 4 GiB mientras se archivaba");
      continue;
    }
    ASSERT_TRUE(fin) << fin.mensaje();
    ArchivoLeido a = leerZip("c.zip");
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(a.entradas.size(), 1u);
    const EntradaLeida& g = a.entradas[0];
    std::uint64_t total = 0;
    for (std::uint64_t n : c.originales) total += n;
    bool zip64Local = false;
    campoExtra(g.extraLocal, 0x0001, &zip64Local);
    // El descriptor tiene el ancho que anuncia el encabezado local.
    EXPECT_EQ(zip64Local, c.zip64);
    EXPECT_EQ(g.largoDescriptor, c.zip64 ? 24u : 16u);
    EXPECT_EQ(g.originalDescriptor, total);
    EXPECT_EQ(g.original, total);
    EXPECT_EQ(g.versionNecesaria, c.zip64 ? 45 : 20);
  }
}

// Un archivo disperso del cliente que crece de 256 MiB a más de 4 GiB en cuanto el empaquetado lo
// abre (su entrada ya se decidió sin ZIP64): la exportación falla con un error claro y el archivo
// ZIP se borra, en uno y en dos hilos.
TEST(Zip64, ArchivoQueCreceMasAlladeLos4GiBMientrasSeArchiva) {
  if (!pruebasLentas()) GTEST_SKIP() << "lenta: EXPORTADOR_PRUEBAS_LENTAS=1";
  for (int hilos : {1, 2}) {
    SCOPED_TRACE(hilos);
    CarpetaDeTrabajo trabajo;
    crearArchivo("exportaciones/db/Chico.txt", "chico");
    const std::string ruta = fs::canonical(trabajo.ruta()).string() + "/exportaciones/db/Crece.bin";
    int fd = open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 256 << 20), 0);
    // Vigila los descriptores de este proceso: cuando el empaquetado abre Crece.bin, lo extiende.
    std::atomic<bool> terminado{false}, crecio{false};
    std::thread vigia([&] {
      while (!terminado && !crecio) {
        for (const auto& d : fs::directory_iterator("/proc/self/fd")) {
          std::error_code ec;
          if (fs::read_symlink(d.path(), ec) == ruta && std::stoi(d.path().filename()) != fd) {
            crecio = ftruncate(fd, (4ll << 30) + (64 << 20)) == 0;
            break;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    Estado e = generarZIP(archivoDeExportacion("db"),
                          carpetasDelArchivo("db", "exportaciones/db", ""), "secreto", hilos);
    terminado = true;
    vigia.join();
    close(fd);
    ASSERT_TRUE(crecio) << "el archivo no creció mientras estaba abierto";
    ASSERT_FALSE(e);
    EXPECT_EQ(e.mensaje(),
              "el archivo db_Registros/Crece.bin creció más allá de 4 GiB mientras se archivaba");
    EXPECT_FALSE(fs::exists("exportaciones/db.zip"));
  }
}

// Bloques almacenados (datos incompresibles) cuyo tamaño comprimido pasa de 4 GiB antes que el
// original: también es un error en una entrada sin ZIP64.
TEST(Zip64, EntradaSinZip64CuyoComprimidoPasaDe32BitsFalla) {
  if (!pruebasLentas()) GTEST_SKIP() << "lenta: EXPORTADOR_PRUEBAS_LENTAS=1";
  int fd = open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  EscritorZip w(fd, "/dev/null");
  Resultado<MaterialAes> m = nuevoMaterial("secreto");
  ASSERT_TRUE(m);
  EntradaSelladaDePrueba incompresible(w, m.valor());
  ASSERT_TRUE(incompresible.abrir("incompresible.bin"));
  std::vector<std::uint8_t> bloque(5 + 65535, 0);
  std::uint64_t original = 0;
  Estado e = exito();
  while (e) {
    bloque[0] = 0x00;  // bloque almacenado, no final, de 65535 bytes (se cifra en su lugar)
    bloque[1] = bloque[2] = 0xFF;
    bloque[3] = bloque[4] = 0x00;
    e = incompresible.escribir(bloque.data(), bloque.size(), 65535);
    if (e) original += 65535;
  }
  close(fd);
  EXPECT_LT(original + 65535, 0xFFFFFFFFull);  // el original todavía cabía
  EXPECT_EQ(e.mensaje(),
            "el archivo incompresible.bin creció más allá de 4 GiB mientras se archivaba");
}

}  // namespace

// Sellado en orden con dos hilos: cada entrada se cifra y autentica en los hilos de trabajo, bloque
// tras bloque, aunque sus bloques terminen en otro orden y se mezclen con los de otras entradas.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "ayuda/proceso.h"
#include "ayuda/zip_descifrado.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "zip/escritura/compresion_paralela.h"
#include "zip/generar_zip.h"
#include "zip/lectura/verificacion_zip.h"

namespace fs = std::filesystem;

namespace {

const std::string kPassword = "secreto";
constexpr std::size_t kBloque = kBloqueParalelo;

// El flujo de dos hilos, calculado aparte con zlib: cada bloque de kBloque bytes en Deflate nivel 5
// crudo con los 32 KiB anteriores como diccionario, vaciado (Z_SYNC_FLUSH) salvo el último corto,
// que termina el flujo; tras un último bloque lleno (o ninguno), un bloque fijo final vacío.
std::string flujoPorBloques(const std::string& c) {
  std::string flujo;
  for (std::size_t inicio = 0; inicio < c.size(); inicio += kBloque) {
    const std::size_t n = std::min(kBloque, c.size() - inicio);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (inicio > 0) {
      const std::size_t d = std::min<std::size_t>(32768, inicio);
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(c.data() + inicio - d),
                           static_cast<uInt>(d));
    }
    std::string salida(deflateBound(&z, n) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.data() + inicio));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(salida.data());
    z.avail_out = static_cast<uInt>(salida.size());
    const int r = deflate(&z, n < kBloque ? Z_FINISH : Z_SYNC_FLUSH);
    EXPECT_EQ(r, n < kBloque ? Z_STREAM_END : Z_OK);
    salida.resize(salida.size() - z.avail_out);
    deflateEnd(&z);
    flujo += salida;
  }
  if (c.size() % kBloque == 0) flujo += std::string("\x03\x00", 2);
  return flujo;
}

// Bloques alternados de ceros (se comprimen en un momento) y de bytes al azar (mucho más lentos):
// el bloque siguiente de la entrada suele terminar antes que el anterior. Empieza con texto, así
// que la prueba decide comprimirlo todo.
std::string bloquesDesparejos(std::size_t bloques) {
  std::string c = textoRepetido(64 * 1024);
  c += bytesAleatorios(kBloque - c.size(), 11);
  for (std::size_t i = 1; i < bloques; i++)
    c += i % 2 ? std::string(kBloque, '\0') : bytesAleatorios(kBloque, 11 + i);
  return c;
}

// Contenidos por ruta bajo la carpeta del cliente: muchos chicos (texto y azar, de 0 a 5,000
// bytes) con algunos grandes intercalados, de tamaños en las fronteras de los bloques leídos y de
// los bloques almacenados (el último bloque almacenado puede empezar en el bloque leído anterior).
std::map<std::string, std::string> contenidosMezclados() {
  std::map<std::string, std::string> c;
  for (int i = 0; i < 240; i++) {
    const std::size_t n = static_cast<std::size_t>(i * 4999 % 5001);
    char nombre[32];
    std::snprintf(nombre, sizeof nombre, "p%03d/chico.%s", i, i % 3 ? "txt" : "jpg");
    c[nombre] = i % 3 ? textoRepetido(n) : bytesAleatorios(n, 100 + i);
  }
  c["p020/grande_desparejo.bin"] = bloquesDesparejos(6);  // termina en un bloque lleno
  c["p040/texto_dos_bloques.txt"] = textoRepetido(2 * kBloque);
  c["p060/texto_bloque_y_uno.txt"] = textoRepetido(kBloque + 1);
  c["p080/foto_dos_bloques.jpg"] = bytesAleatorios(2 * kBloque, 21);
  c["p100/foto_bloque_y_cien.jpg"] = bytesAleatorios(kBloque + 100, 22);
  c["p120/foto_dos_bloques_y_tres.jpg"] = bytesAleatorios(2 * kBloque + 3, 23);
  c["p140/estudio.dcm"] = bytesAleatorios(3 * kBloque + 65535, 24);
  c["p160/respaldo.sql"] = textoRepetido(3 * 1024 * 1024 + 999);
  return c;
}

class SelladoEnOrden : public ::testing::Test {
 protected:
  void SetUp() override {
    contenidos_ = contenidosMezclados();
    for (const auto& [ruta, datos] : contenidos_) crearArchivo("cliente/" + ruta, datos);
    fs::create_directories("exportaciones/db");
    crearArchivo("exportaciones/db/Clinica.pdf", textoRepetido(5000));
    contenidos_["db_Registros/Clinica.pdf"] = textoRepetido(5000);
    Estado e = generarZIP(archivoDeExportacion("db"),
                          carpetasDelArchivo("db", "exportaciones/db", "cliente"), kPassword, 2);
    ASSERT_TRUE(e) << e.mensaje();
  }

  // Contenido de cada entrada por su nombre en el archivo.
  std::map<std::string, std::string> esperados() const {
    std::map<std::string, std::string> r;
    for (const auto& [ruta, datos] : contenidos_)
      r[ruta.rfind("db_Registros/", 0) == 0 ? ruta : "db_Archivos/" + ruta] = datos;
    return r;
  }

  CarpetaDeTrabajo trabajo;
  std::map<std::string, std::string> contenidos_;
  const std::string zip_ = "exportaciones/db.zip";
};

// Descifrado con OpenSSL aparte: cada entrada autentica, lo comprimido es byte a byte el flujo de
// sus bloques con diccionario y lo almacenado son bloques almacenados con sus datos.
TEST_F(SelladoEnOrden, CadaEntradaAutenticaConElFlujoDeSusBloques) {
  ArchivoLeido a = leerZip(zip_);
  ASSERT_EQ(a.error, "");
  const std::map<std::string, std::string> esperado = esperados();
  ASSERT_EQ(a.entradas.size(), esperado.size() + 1);  // y la lista de sumas
  const std::string bytes = leerArchivo(zip_);
  std::size_t almacenadas = 0, comprimidas = 0;
  for (const EntradaLeida& e : a.entradas) {
    if (e.nombre == "SHA256SUMS.txt") continue;
    SCOPED_TRACE(e.nombre);
    auto it = esperado.find(e.nombre);
    ASSERT_NE(it, esperado.end());
    const std::string& c = it->second;
    EntradaDescifrada d = descifrarEntrada(bytes, e, kPassword);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(e.original, c.size());
    if (tipoPrimerBloque(d.flujo) == 0) {
      almacenadas++;
      BloquesLeidos b = leerBloquesAlmacenados(d.flujo);
      EXPECT_EQ(b.error, "");
      EXPECT_TRUE(b.datos == c);
      continue;
    }
    comprimidas++;
    EXPECT_TRUE(d.flujo == flujoPorBloques(c)) << d.flujo.size() << " bytes";
  }
  EXPECT_EQ(almacenadas, 79u + 4u);  // los chicos al azar (salvo el vacío) y los cuatro grandes
  EXPECT_EQ(comprimidas, esperado.size() - almacenadas);
}

// 7-Zip y bsdtar prueban el archivo y extraen cada entrada igual; la lista de sumas vale para
// sha256sum y verificar da el archivo por bueno.
TEST_F(SelladoEnOrden, LectoresIndependientesYVerificarLoDanPorBueno) {
  if (ejecutarShell("command -v 7zz && command -v bsdtar").codigo != 0)
    GTEST_SKIP() << "faltan 7zz o bsdtar (paquetes 7zip y libarchive-tools)";
  SalidaProceso t = ejecutarShell("7zz t -p" + kPassword + " " + zip_);
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
  fs::create_directories("extraido");
  SalidaProceso x =
      ejecutarShell("bsdtar -xf " + zip_ + " --passphrase " + kPassword + " -C extraido");
  ASSERT_EQ(x.codigo, 0) << x.error;
  for (const auto& [nombre, datos] : esperados()) {
    SCOPED_TRACE(nombre);
    EXPECT_TRUE(leerArchivo("extraido/" + nombre) == datos);
  }
  SalidaProceso s = ejecutarShell("cd extraido && sha256sum --strict -c --quiet SHA256SUMS.txt");
  EXPECT_EQ(s.codigo, 0) << s.salida << s.error;
  InformeVerificacion inf = verificarZip(zip_, "db.zip", kPassword, 2);
  EXPECT_TRUE(inf.valido()) << (inf.errores.empty() ? "" : inf.errores[0].motivo);
  EXPECT_EQ(inf.correctas, esperados().size());
}

}  // namespace

// La cadena de etapas de una entrada decide cómo se comprime; el modo de una entrada, que se elige
// al abrirla, qué escritura acepta.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "ayuda/proceso.h"
#include "ayuda/zip_descifrado.h"
#include "util/descriptor_archivo.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/cadena_entrada.h"
#include "zip/escritura/contenedor_zip.h"
#include "zip/escritura/escritor_zip.h"

namespace {

const std::string kPassword = "secreto";

// El flujo Deflate descifrado de la única entrada del archivo en ruta.
std::string flujoDeLaEntrada(const std::string& ruta) {
  ArchivoLeido a = leerZip(ruta);
  EXPECT_EQ(a.error, "");
  if (a.entradas.size() != 1) {
    ADD_FAILURE() << a.entradas.size() << " entradas";
    return "";
  }
  EntradaDescifrada d = descifrarEntrada(leerArchivo(ruta), a.entradas[0], kPassword);
  EXPECT_EQ(d.error, "");
  return d.flujo;
}

}  // namespace

// Escribe en ruta un archivo con una sola entrada "x" con contenido, por la cadena de etapas con
// compresion sobre el contenedor; deja en resumen el SHA-256 que da la cadena.
void escribirPorLaCadena(const std::string& ruta, CompresionEntrada compresion,
                         const std::string& contenido, ResumenBinario& resumen) {
  DescriptorArchivo fd(open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666));
  ContenedorZip contenedor(fd.get(), ruta);
  CadenaEntrada cadena;
  Resultado<MaterialAes> m = nuevoMaterial(kPassword);
  ASSERT_TRUE(m);
  ASSERT_TRUE(contenedor.abrirEntrada("x", m.valor(), false));
  ASSERT_TRUE(cadena.iniciar(m.valor(), compresion));
  const auto* p = reinterpret_cast<const std::uint8_t*>(contenido.data());
  ASSERT_TRUE(contenedor.sumarOriginal(contenido.size()));
  ASSERT_TRUE(cadena.agregar(p, contenido.size(), contenedor));
  std::uint8_t codigo[kLargoAutenticacion];
  ASSERT_TRUE(cadena.terminar(contenedor, codigo, resumen));
  ASSERT_TRUE(contenedor.cerrarEntrada(codigo, resumen));
  ASSERT_TRUE(contenedor.cerrar());
}

// Con la prueba, la muestra decide (lo compresible se comprime, lo incompresible se almacena);
// Deflate comprime sin probar, y Almacenada guarda todo en bloques
// almacenados, también lo compresible. En todos, el SHA-256 es el de los datos en claro.
TEST(CadenaDeEntrada, LaPruebaDecideYDeflateOAlmacenadaNoPrueban) {
  CarpetaDeTrabajo trabajo;
  const std::string compresible = textoRepetido(200000);
  const std::string incompresible = bytesAleatorios(100000, 3);
  struct Caso {
    const char* nombre;
    CompresionEntrada compresion;
    std::string contenido;
    bool almacenado;
  } casos[] = {
      {"prueba compresible", CompresionEntrada::Prueba, compresible, false},
      {"prueba incompresible", CompresionEntrada::Prueba, incompresible, true},
      {"prueba vacía", CompresionEntrada::Prueba, "", false},
      {"deflate compresible", CompresionEntrada::Deflate, compresible, false},
      {"almacenada compresible", CompresionEntrada::Almacenada, compresible, true},
      {"almacenada incompresible", CompresionEntrada::Almacenada, incompresible, true},
      {"almacenada vacía", CompresionEntrada::Almacenada, "", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string ruta = "m.zip";
    ResumenBinario resumen{};
    escribirPorLaCadena(ruta, c.compresion, c.contenido, resumen);
    ResumenSha256 sha;
    ASSERT_TRUE(sha.agregar(c.contenido.data(), c.contenido.size()));
    EXPECT_TRUE(resumen == sha.terminar().valor());
    const std::string flujo = flujoDeLaEntrada(ruta);
    if (c.almacenado) {
      BloquesLeidos b = leerBloquesAlmacenados(flujo);
      EXPECT_EQ(b.error, "");
      EXPECT_TRUE(b.datos == c.contenido);
    } else {
      EXPECT_NE(tipoPrimerBloque(flujo), 0);
      Inflado i = inflarCrudo(flujo);
      EXPECT_EQ(i.error, "");
      EXPECT_TRUE(i.datos == c.contenido);
    }
  }
}

// Cada modo acepta su forma de escribir; la otra es un error que queda, y una entrada ya sellada
// sin SHA-256 dado o sin su código de autenticación no se completa.
TEST(ModosDeEntrada, LaEscrituraQueNoEsDeSuModoFalla) {
  CarpetaDeTrabajo trabajo;
  std::uint8_t trozo[2] = {0x03, 0x00};
  struct Caso {
    const char* nombre;
    ModoEntrada modo;
    bool conTrozo;  // escribe un trozo sellado; si no, datos
    const char* error;
    bool conResumen = false;  // da el SHA-256 antes de cerrar
  } casos[] = {
      {"trozo en Deflate", ModoEntrada::Deflate, true, "zip: la entrada no espera trozos sellados"},
      {"datos en Sellado", ModoEntrada::Sellado, false, "zip: la entrada espera trozos sellados"},
      {"Sellado sin SHA-256", ModoEntrada::Sellado, true, "zip: falta el SHA-256 de x"},
      {"Sellado sin código de autenticación", ModoEntrada::Sellado, true,
       "zip: falta el código de autenticación de x", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    DescriptorArchivo fd(open("/dev/null", O_WRONLY));
    EscritorZip w(fd.get(), "/dev/null");
    ASSERT_TRUE(w.crearEntrada("x", kPassword, c.modo));
    Estado e = c.conTrozo ? w.escribir(TrozoSellado{trozo, sizeof trozo, 0}) : w.escribir("abc", 3);
    if (c.conResumen) w.fijarResumen(ResumenBinario{});
    Estado fin = w.cerrar();
    ASSERT_FALSE(fin);
    EXPECT_EQ(fin.mensaje(), c.error);
    if (!e) {
      EXPECT_EQ(e.mensaje(), c.error);
    }
  }
}

// El modo de una entrada se elige al abrirla: decide por dónde van sus datos y qué escritura
// acepta.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "ayuda/proceso.h"
#include "ayuda/zip_descifrado.h"
#include "util/descriptor_archivo.h"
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

// Con la vía rápida, Deflate prueba la muestra (lo compresible se comprime, lo incompresible se
// almacena); Almacenado guarda todo en bloques almacenados, también lo compresible.
TEST(ModosDeEntrada, DeflateDecideConLaMuestraYAlmacenadoSiempreAlmacena) {
  CarpetaDeTrabajo trabajo;
  const std::string compresible = textoRepetido(200000);
  const std::string incompresible = bytesAleatorios(100000, 3);
  struct Caso {
    const char* nombre;
    ModoEntrada modo;
    std::string contenido;
    bool almacenado;
  } casos[] = {
      {"deflate compresible", ModoEntrada::Deflate, compresible, false},
      {"deflate incompresible", ModoEntrada::Deflate, incompresible, true},
      {"almacenado compresible", ModoEntrada::Almacenado, compresible, true},
      {"almacenado incompresible", ModoEntrada::Almacenado, incompresible, true},
      {"almacenado vacío", ModoEntrada::Almacenado, "", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string ruta = "m.zip";
    DescriptorArchivo fd(open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666));
    {
      EscritorZip w(fd.get(), ruta);
      ASSERT_TRUE(w.crearEntrada("x", kPassword, c.modo));
      ASSERT_TRUE(w.escribir(c.contenido.data(), c.contenido.size()));
      ASSERT_TRUE(w.cerrar());
    }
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

// Cada modo acepta su forma de escribir; la otra es un error que queda, y una entrada de datos ya
// comprimidos o ya cifrados sin SHA-256 dado, o ya sellada sin su código de autenticación, no se
// completa.
TEST(ModosDeEntrada, LaEscrituraQueNoEsDeSuModoFalla) {
  CarpetaDeTrabajo trabajo;
  std::uint8_t trozo[2] = {0x03, 0x00};
  struct Caso {
    const char* nombre;
    ModoEntrada modo;
    bool conTrozo;  // escribe un trozo comprimido; si no, datos
    const char* error;
    bool conResumen = false;  // da el SHA-256 antes de cerrar
  } casos[] = {
      {"trozo en Deflate", ModoEntrada::Deflate, true,
       "zip: la entrada no espera trozos comprimidos"},
      {"trozo en Almacenado", ModoEntrada::Almacenado, true,
       "zip: la entrada no espera trozos comprimidos"},
      {"datos en Comprimido", ModoEntrada::Comprimido, false,
       "zip: la entrada espera trozos comprimidos"},
      {"Comprimido sin SHA-256", ModoEntrada::Comprimido, true, "zip: falta el SHA-256 de x"},
      {"datos en Sellado", ModoEntrada::Sellado, false,
       "zip: la entrada espera trozos comprimidos"},
      {"Sellado sin SHA-256", ModoEntrada::Sellado, true, "zip: falta el SHA-256 de x"},
      {"Sellado sin código de autenticación", ModoEntrada::Sellado, true,
       "zip: falta el código de autenticación de x", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    DescriptorArchivo fd(open("/dev/null", O_WRONLY));
    EscritorZip w(fd.get(), "/dev/null");
    ASSERT_TRUE(w.crearEntrada("x", kPassword, c.modo));
    Estado e = c.conTrozo ? w.escribir(TrozoComprimido{trozo, sizeof trozo, 0, true})
                          : w.escribir("abc", 3);
    if (c.conResumen) w.fijarResumen(ResumenBinario{});
    Estado fin = w.cerrar();
    ASSERT_FALSE(fin);
    EXPECT_EQ(fin.mensaje(), c.error);
    if (!e) {
      EXPECT_EQ(e.mensaje(), c.error);
    }
  }
}

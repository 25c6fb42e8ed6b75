// La lista SHA256SUMS.txt dentro del archivo: última entrada, en la raíz, cifrada como las demás,
// con el SHA-256 de cada entrada en uno y dos hilos (también en los bordes de los bloques de los
// trabajadores); sha256sum --strict -c la acepta tras extraer con 7-Zip y con bsdtar.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "ayuda/zip_descifrado.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "zip/escritura/compresion_paralela.h"
#include "zip/generar_zip.h"
#include "zip/lectura/verificacion_zip.h"

namespace fs = std::filesystem;

namespace {

const std::string kLocale = "LC_ALL=C.UTF-8 ";
const std::string kClave = "contraseña ñ";

class ListaEnElZip : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Tamaños en los bordes de los bloques de los trabajadores, incompresibles (bloques
    // almacenados) y compresibles (Deflate), y nombres con acentos.
    const std::size_t b = kBloqueParalelo;
    const std::pair<std::string, std::string> archivos[] = {
        {"exportaciones/db/vacío.pdf", ""},
        {"exportaciones/db/uno.bin", "x"},
        {"exportaciones/db/1002 Ñoño Pérez/1002 - Expediente.pdf", bytesAleatorios(b - 1, 1)},
        {"exportaciones/db/1002 Ñoño Pérez/1002 - Caja.pdf", bytesAleatorios(b, 2)},
        {"exportaciones/db/Agenda/exacto+1.bin", bytesAleatorios(b + 1, 3)},
        {"exportaciones/db/Agenda/texto.txt", textoRepetido(3 * b + 17)},
        {"cliente/fotos/radiografía.jpg", bytesAleatorios(3 * b + 17, 4)},
        {"cliente/mezcla.bin", textoRepetido(b) + bytesAleatorios(b, 5)},
        {"cliente/bloques justos.txt", textoRepetido(2 * b)},
        // Nombres que sha256sum escapa; 7-Zip y bsdtar los extraen tal cual en Linux.
        {"cliente/con\\barra.txt", "barra"},
        {"cliente/con\nsalto.txt", "salto"},
    };
    for (const auto& [ruta, contenido] : archivos) {
      crearArchivo(ruta, contenido);
      contenidos[ruta] = contenido;
    }
    Estado e =
        generarZIP(archivoDeExportacion("db"),
                   carpetasDelArchivo("db", "exportaciones/db", "cliente"), kClave, GetParam());
    ASSERT_TRUE(e) << e.mensaje();
  }

  // Revisa con sha256sum --strict -c la lista extraída en dir: cada línea OK, una por archivo.
  void revisarExtraido(const std::string& dir) {
    SalidaProceso c = ejecutarShell(kLocale + "sha256sum --strict -c SHA256SUMS.txt", dir);
    EXPECT_EQ(c.codigo, 0) << c.salida << c.error;
    std::size_t ok = 0;
    for (std::size_t p = 0; (p = c.salida.find(": OK\n", p)) != std::string::npos; p++) ok++;
    EXPECT_EQ(ok, contenidos.size()) << c.salida;
  }

  CarpetaDeTrabajo trabajo;
  std::map<std::string, std::string> contenidos;
};

}  // namespace

TEST_P(ListaEnElZip, UltimaEntradaEnLaRaizCifradaConUnaLineaPorEntrada) {
  ArchivoLeido a = leerZip("exportaciones/db.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), contenidos.size() + 1);
  const EntradaLeida& lista = a.entradas.back();
  EXPECT_EQ(lista.nombre, "SHA256SUMS.txt");
  EXPECT_EQ(lista.metodo, 99);
  EXPECT_EQ(lista.banderas, 0x0009);

  std::string archivo = leerArchivo("exportaciones/db.zip");
  EntradaDescifrada d = descifrarEntrada(archivo, lista, kClave);
  ASSERT_EQ(d.error, "");
  Inflado texto = inflarCrudo(d.flujo);
  ASSERT_EQ(texto.error, "");
  EXPECT_EQ(texto.datos.size(), lista.original);

  // Las líneas, en el orden de las entradas, con el resumen que calcula sha256sum de cada
  // archivo original.
  std::string esperado;
  for (std::size_t i = 0; i + 1 < a.entradas.size(); i++) {
    const std::string& nombre = a.entradas[i].nombre;
    std::string ruta = nombre.rfind("db_Registros/", 0) == 0
                           ? "exportaciones/db/" + nombre.substr(13)
                           : "cliente/" + nombre.substr(12);
    SalidaProceso s = ejecutarShell("sha256sum < '" + ruta + "'");
    ASSERT_EQ(s.codigo, 0) << ruta;
    // Como GNU sha256sum: con "\\" o un salto de línea, la línea empieza con "\\" y se escapan.
    std::string escapado;
    for (char ch : nombre)
      escapado += ch == '\\' ? "\\\\" : ch == '\n' ? "\\n" : std::string(1, ch);
    esperado += (escapado != nombre ? "\\" : "") + s.salida.substr(0, 64) + "  " + escapado + "\n";
  }
  EXPECT_EQ(texto.datos, esperado);
  EXPECT_NE(esperado.find("db_Archivos/con\\\\barra.txt\n"), std::string::npos);

  // La acción verificar la lee y da por buenas todas las entradas.
  InformeVerificacion inf = verificarZip("exportaciones/db.zip", "db.zip", kClave, GetParam());
  EXPECT_TRUE(inf.valido()) << (inf.errores.empty() ? "" : inf.errores[0].motivo);
  EXPECT_EQ(inf.entradas, contenidos.size());
  EXPECT_EQ(inf.correctas, contenidos.size());
}

TEST_P(ListaEnElZip, Sha256sumLaAceptaTrasSieteZipYBsdtar) {
  if (ejecutarShell("command -v 7zz && command -v bsdtar && command -v sha256sum").codigo != 0)
    GTEST_SKIP() << "faltan 7zz, bsdtar o sha256sum";
  SalidaProceso x =
      ejecutarShell(kLocale + "7zz x -y -p'" + kClave + "' -osiete exportaciones/db.zip");
  ASSERT_EQ(x.codigo, 0) << x.salida << x.error;
  revisarExtraido("siete");

  fs::create_directories("bsd");
  SalidaProceso b = ejecutarShell(
      kLocale + "bsdtar -xf ../exportaciones/db.zip --passphrase '" + kClave + "'", "bsd");
  ASSERT_EQ(b.codigo, 0) << b.error;
  revisarExtraido("bsd");

  // Un archivo extraído que cambia hace fallar su línea, y solo esa.
  escribirArchivo("bsd/db_Archivos/mezcla.bin", "otro contenido");
  SalidaProceso c = ejecutarShell(kLocale + "sha256sum --strict -c SHA256SUMS.txt", "bsd");
  EXPECT_NE(c.codigo, 0);
  EXPECT_NE(c.salida.find("db_Archivos/mezcla.bin: FAILED\n"), std::string::npos) << c.salida;
}

INSTANTIATE_TEST_SUITE_P(Hilos, ListaEnElZip, ::testing::Values(1, 2, 8),
                         [](const auto& i) { return "hilos" + std::to_string(i.param); });

// Ayudas compartidas: estadísticas de carpetas, carpeta del cliente, %q, listas y NFC.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/proceso.h"
#include "cli/medicos.h"
#include "exportacion/carpetas_archivo.h"
#include "util/archivos.h"
#include "util/directorios.h"
#include "util/formato.h"
#include "util/normalizacion.h"
#include "util/ruta_completa.h"

namespace fs = std::filesystem;

// Each link is measured by what it points to, and a loop is cut only when a directory is already
// on the path being walked. That is why starting from "r" or from "otra" gives the same total: 4
// files and 17005 bytes.
TEST(DirStats, CuentaLoQueApuntanLosEnlacesYSigueLosDeCarpetasSinCiclos) {
  CarpetaTemporal dir;
  fs::create_directories(dir.en("r/sub/vacia"));
  escribirArchivo(dir.en("r/a.txt"), "12345");
  escribirArchivo(dir.en("r/sub/b.bin"), std::string(1000, 'x'));
  escribirArchivo(dir.en("fuera.txt"), std::string(7000, 'y'));
  fs::create_directories(dir.en("otra"));
  escribirArchivo(dir.en("otra/c"), std::string(9000, 'z'));
  // A relative link target resolves from the directory holding the link, so "../fuera.txt" inside
  // r reaches the file beside r, not one inside it.
  ASSERT_EQ(symlink("../fuera.txt", dir.en("r/enlace").c_str()), 0);
  ASSERT_EQ(symlink("../otra", dir.en("r/enlaceDir").c_str()), 0);
  ASSERT_EQ(symlink("no-existe", dir.en("r/roto").c_str()), 0);
  // From r/sub/vacia, "../.." is r itself, so following this link without loop detection would
  // walk r again without end.
  ASSERT_EQ(symlink("../..", dir.en("r/sub/vacia/ciclo").c_str()), 0);
  ASSERT_EQ(symlink("../r", dir.en("otra/deVuelta").c_str()), 0);  // r ya está en la ruta
  struct Caso {
    std::string raiz;
    std::int64_t archivos;
    std::uint64_t bytes;
  } casos[] = {
      // a.txt, enlace (7000 de fuera.txt), enlaceDir/c (9000) y sub/b.bin
      {"r", 4, 5 + 7000 + 9000 + 1000},
      // c y por deVuelta a.txt, enlace y sub/b.bin (deVuelta/enlaceDir vuelve a otra: ciclo)
      {"otra", 4, 9000 + 5 + 7000 + 1000},
      {"r/enlace", 1, 7000},
      {"r/roto", 0, 0},
      {"no-existe", 0, 0},
  };
  for (const Caso& c : casos) {
    // A broken link and a missing root both have to yield zeros here, since the result carries
    // only counts and no error is checked.
    EstadisticasDir e = dirStats(dir.en(c.raiz));
    EXPECT_EQ(e.archivos, c.archivos) << c.raiz;
    EXPECT_EQ(e.bytes, c.bytes) << c.raiz;
  }
}

TEST(CrearCarpetas, CreaLaQueFaltaConSusPadresYRechazaArchivosEnElCamino) {
  CarpetaTemporal dir;
  escribirArchivo(dir.en("archivo"), "x");
  fs::create_directories(dir.en("ya/existe"));
  struct Caso {
    std::string ruta;
    bool ok;
    std::string enMensaje;  // el componente que falla
  };
  // The cases share one tree and run in order: "ya/existe/hija" is created by its own case, so the
  // next one, with the trailing slash, meets a directory that already exists. "ya/archivo2" is a
  // plain new name, not a file, so it becomes a parent directory.
  const Caso casos[] = {
      {"nueva", true, ""},
      {"a/b/c/d", true, ""},
      {"ya/existe", true, ""},
      {"ya/existe/hija", true, ""},
      {"ya/existe/hija/", true, ""},
      {"archivo", false, "archivo: Not a directory"},
      {"archivo/debajo", false, "archivo: Not a directory"},
      {"ya/archivo2/x", true, ""},
  };
  for (const Caso& c : casos) {
    Estado e = crearCarpetas(dir.en(c.ruta));
    EXPECT_EQ(static_cast<bool>(e), c.ok) << c.ruta;
    if (c.ok) {
      EXPECT_TRUE(fs::is_directory(dir.en(c.ruta))) << c.ruta;
    } else {
      // The message must name the component that blocks the way: for "archivo/debajo" it is
      // "archivo", not the whole path. The text after the colon is the system's description of the
      // error.
      EXPECT_NE(e.mensaje().find(c.enMensaje), std::string::npos) << c.ruta << ": " << e.mensaje();
    }
  }
}

TEST(ResolverCarpetaCliente, NombreTalCualLuegoMayusculasLuegoNada) {
  CarpetaTemporal dir;
  // Only the uppercase directory exists at this point, so the lookup has to fall back to it. Once
  // the lowercase one is created below, the exact name wins although both exist, which needs a
  // case-sensitive file system.
  fs::create_directories(dir.en("clientes/CLINICA"));
  EXPECT_EQ(resolverCarpetaCliente(dir.en("clientes"), "clinica"), dir.en("clientes/CLINICA"));
  fs::create_directories(dir.en("clientes/clinica"));
  EXPECT_EQ(resolverCarpetaCliente(dir.en("clientes"), "clinica"), dir.en("clientes/clinica"));
  EXPECT_EQ(resolverCarpetaCliente(dir.en("clientes"), "otra"), "");
}

TEST(Formato, CitarComoPorcentajeQ) {
  struct Caso {
    std::string entrada, salida;
  } casos[] = {{"00", "\"00\""},
               {"a\"b\\c", "\"a\\\"b\\\\c\""},
               {"\t\n\x01", "\"\\t\\n\\x01\""},
               {"ñé", "\"ñé\""},
               {"\xff", "\"\\xff\""}};
  // Valid UTF-8 such as "ñé" passes through unescaped, while a lone 0xff byte, which can't be part
  // of valid UTF-8, comes out as \xff.
  for (const auto& c : casos) EXPECT_EQ(citar(c.entrada), c.salida);
  // Elements are separated by a space, without commas, and an empty list still prints its
  // brackets.
  EXPECT_EQ(textoLista(std::vector<std::int64_t>{3, 5}), "[3 5]");
  EXPECT_EQ(textoLista(std::vector<std::int64_t>{}), "[]");
}

// Zeros and blank pieces add no ID, but repeated IDs stay: "3, 0 ,3" gives {3, 3}.
TEST(ParsearMedicos, CasosValidosEInvalidos) {
  struct Valido {
    std::string entrada;
    std::vector<std::int64_t> ids;
  } validos[] = {{"0", {}},
                 {"", {}},
                 {"  ", {}},
                 {"3, 0 ,3", {3, 3}},
                 {"+4", {4}},
                 {",,7,", {7}},
                 {"9223372036854775807", {9223372036854775807LL}}};
  for (const auto& c : validos) {
    auto r = parsearMedicos(c.entrada);
    ASSERT_TRUE(r.ok()) << c.entrada;
    EXPECT_EQ(r.valor(), c.ids) << c.entrada;
  }
  // "0" is accepted but "00" is not. The long number is one above the largest int64, so it must be
  // rejected rather than wrap, and the last entry is a non-ASCII digit.
  for (const char* malo : {"00", "-2", "x", "1 2", "+", "-", "+-1", "1.0", "1e3", "0x10",
                           "9223372036854775808", "١"}) {
    auto r = parsearMedicos(malo);
    EXPECT_FALSE(r.ok()) << malo;
  }
  // One bad piece fails the whole list even after a valid 5. The message quotes it with its outer
  // spaces trimmed and the inner one kept.
  EXPECT_EQ(parsearMedicos(" 5, x y ").mensaje(), "Error: ID de médico inválido: \"x y\"");
}

// With two marks, canonical order comes first: U+0323 has a lower combining class than U+0302, so
// it moves ahead and both then compose with "e" into U+1EC7. One invalid sequence anywhere leaves
// the entire text untouched, even an "e" plus accent that would otherwise compose.
TEST(NormalizarNFC, ComponeReordenaYDejaLoDemasTalCual) {
  struct Caso {
    std::string nombre, entrada, salida;
  } casos[] = {
      {"e con acento combinado", "Jose\u0301", "Jos\u00E9"},
      {"n con tilde combinada", "Pen\u0303a", "Pe\u00F1a"},
      {"dos marcas en otro orden", "e\u0302\u0323", "\u1EC7"},
      {"jamos coreanos", "\u1100\u1161\u11A8", "\uAC01"},
      {"símbolo con forma canónica", "\u2126", "\u03A9"},
      {"marca sin letra compuesta", "q\u0301", "q\u0301"},
      {"UTF-8 inválido: tal cual", "e\u0301\xff", "e\u0301\xff"},
      {"secuencia demasiado larga: tal cual",
       "\xE0\x80\x80"
       "e\u0301",
       "\xE0\x80\x80"
       "e\u0301"},
      {"vacío", "", ""},
  };
  for (const auto& c : casos) {
    // The result is a view that may point into this buffer, so the buffer has to outlive the
    // comparison.
    BufferMalloc buffer;
    EXPECT_EQ(normalizarNFC(c.entrada, buffer), c.salida) << c.nombre;
  }
  // Un texto que ya está en NFC se devuelve sin copia, también con caracteres de U+0300 en
  // adelante que no son marcas.
  const std::vector<std::string> textos = {"Paciente 123", "Ñandú, pingüino, ¿qué?",
                                           std::string("a\0b", 3), "37.5 °C — SpO\u2082 98 %",
                                           "\uAC01 \u4E2D"};
  for (const std::string& texto : textos) {
    BufferMalloc buffer;
    std::string_view v = normalizarNFC(texto, buffer);
    // Equal pointers, not just equal text, prove that nothing was copied, and the null buffer
    // below proves that nothing was allocated. The size check also covers the text with an
    // embedded zero byte, whose length must stay 3.
    EXPECT_EQ(v.data(), texto.data()) << texto;
    EXPECT_EQ(v.size(), texto.size());
    EXPECT_EQ(buffer, nullptr);
  }
}

// Una ruta relativa se nombra desde la carpeta actual, sin "." ni ".."; una absoluta o vacía no
// agrega nada, y un mensaje que ya la nombra no la repite.
TEST(RutaCompleta, RelativaDesdeLaCarpetaActualUnaSolaVez) {
  CarpetaDeTrabajo trabajo;
  // Read after trabajo is constructed, so the expected paths start from the directory that is
  // current when rutaCompleta runs.
  const std::string actual = fs::current_path().string();
  struct Caso {
    std::string ruta, completa;
  } casos[] = {
      {"exportaciones/estatus.json", actual + "/exportaciones/estatus.json"},
      {"./exportaciones/../config.json", actual + "/config.json"},
      {"config.json", actual + "/config.json"},
      {"/etc/exportador/config.json", ""},
      {"", ""},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(rutaCompleta(c.ruta), c.completa) << c.ruta;
    const std::string m = "open " + c.ruta + ": Permission denied";
    // An empty full path means there is nothing to add, so for "/etc/exportador/config.json" the
    // message must come back unchanged.
    EXPECT_EQ(conRutaCompleta(m, c.ruta),
              c.completa.empty() ? m : m + " (ruta completa: " + c.completa + ")")
        << c.ruta;
  }
  const std::string ya = "rename x: Permission denied (ruta completa: " + actual + "/x)";
  EXPECT_EQ(conRutaCompleta(ya, "x"), ya);
}

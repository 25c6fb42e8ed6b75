// Diccionarios y arreglos PDF: cada valor con su clave, en orden, con el espaciado de siempre.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/mman.h>

#include "pdf/diccionario_pdf.h"
#include "util/descriptor_archivo.h"

// Fixes the exact text that the dictionary and array writers append to an AnexadorArchivo. The
// first test runs a table of callbacks and compares the pending text of a fresh sink with the
// expected string, so spacing and number format count as much as the values. The second sends the
// text through a tiny buffer to an in-memory file and reads it back, and the third wraps a
// dictionary as a numbered object and checks its recorded offset.
TEST(DiccionarioPDF, CadaValorTrasSuClaveEnElOrdenEnQueSeAgrega) {
  struct Caso {
    const char* nombre;
    std::function<void(AnexadorArchivo&)> escribir;
    std::string esperado;
  } casos[] = {
      {"vacío", [](AnexadorArchivo& s) { escribirDiccionario(s, [](DiccionarioPDF&) {}); }, "<<>>"},
      {"vacío con blancos",
       [](AnexadorArchivo& s) {
         // The blank goes inside both delimiters, yet an empty dictionary gets one blank between
         // them, not two.
         escribirDiccionario(
             s, [](DiccionarioPDF&) {}, BordesPDF::conBlanco);
       },
       "<< >>"},
      {"nombre, entero y referencia",
       [](AnexadorArchivo& s) {
         escribirDiccionario(s, [](DiccionarioPDF& d) {
           d.nombre("Type", "Page").entero("Count", -12).referencia("Parent", ObjetoPDF{3});
         });
       },
       "<</Type /Page /Count -12 /Parent 3 0 R>>"},
      {"números con hasta dos decimales",
       [](AnexadorArchivo& s) {
         escribirDiccionario(s, [](DiccionarioPDF& d) {
           // Trailing zeros are dropped, so 3 has no decimal point, and the third decimal is
           // rounded: 841.889 becomes 841.89.
           d.numero("A", 12.5).numero("B", 3).numero("C", -0.25).numero("D", 841.889);
         });
       },
       "<</A 12.5 /B 3 /C -0.25 /D 841.89>>"},
      {"crudo tal cual",
       [](AnexadorArchivo& s) {
         // The parentheses come from the caller; crudo adds no delimiters or escapes.
         escribirDiccionario(s, [](DiccionarioPDF& d) { d.crudo("Producer", "(exportador)"); });
       },
       "<</Producer (exportador)>>"},
      {"arreglos, vacío y anidado",
       [](AnexadorArchivo& s) {
         escribirDiccionario(s, [](DiccionarioPDF& d) {
           d.arreglo("Vacio", [](ArregloPDF&) {});
           d.arreglo("W", [](ArregloPDF& a) {
             // A nested array counts as one element: the 9 that follows it still gets its
             // separating blank, as in "[500 250] 9".
             a.entero(3).arreglo([](ArregloPDF& b) { b.entero(500).entero(250); });
             a.entero(9).arreglo([](ArregloPDF& b) { b.entero(1); });
           });
           d.arreglo("Mezcla", [](ArregloPDF& a) {
             a.nombre("PDF").numero(0.5).referencia(ObjetoPDF{7}).crudo("(x)");
           });
         });
       },
       "<</Vacio [] /W [3 [500 250] 9 [1]] /Mezcla [/PDF 0.5 7 0 R (x)]>>"},
      {"diccionarios anidados",
       [](AnexadorArchivo& s) {
         escribirDiccionario(s, [](DiccionarioPDF& d) {
           d.diccionario("CIDSystemInfo", [](DiccionarioPDF& i) {
             i.crudo("Registry", "(Adobe)").entero("Supplement", 0);
           });
           // The blank edges belong to this inner dictionary alone. The outer one closes right
           // after it, hence " >>>>" at the end.
           d.diccionario(
               "Font",
               [](DiccionarioPDF& f) {
                 f.referencia("F1", ObjetoPDF{5}).referencia("F3", ObjetoPDF{9});
               },
               BordesPDF::conBlanco);
         });
       },
       "<</CIDSystemInfo <</Registry (Adobe) /Supplement 0>> /Font << /F1 5 0 R /F3 9 0 R >>>>"},
      {"arreglo suelto",
       [](AnexadorArchivo& s) {
         escribirArreglo(s, [](ArregloPDF& a) { a.entero(0).entero(0).numero(612).numero(792); });
       },
       "[0 0 612 792]"},
  };
  for (const Caso& c : casos) {
    AnexadorArchivo s;
    s += "5 0 obj\n";  // se agrega al final de lo que ya hay
    c.escribir(s);
    EXPECT_EQ(s.pendiente(), "5 0 obj\n" + c.esperado) << c.nombre;
  }
}

TEST(DiccionarioPDF, SigueBienSiSuTextoSeVaciaAMitadDeUnArreglo) {
  // Como el árbol de páginas, que manda sus hijos al archivo a medida que llenan el búfer: uno de
  // 8 bytes se escribe varias veces en medio del diccionario.
  DescriptorArchivo fd(memfd_create("diccionario", MFD_CLOEXEC));
  ASSERT_TRUE(fd.abierto());
  AnexadorArchivo s(fd.get(), "diccionario", 8);
  escribirDiccionario(s, [&](DiccionarioPDF& d) {
    d.nombre("Type", "Pages");
    d.arreglo("Kids", [&](ArregloPDF& a) {
      // The blank before 7 and before 10 must come out right even when the text preceding it has
      // already left the buffer.
      for (int n : {4, 7, 10}) a.referencia(ObjetoPDF{n});
    });
  });
  // Pushes out what is still buffered; without it the read below could miss the end of the
  // dictionary.
  ASSERT_TRUE(s.vaciar());
  std::string escrito;
  ASSERT_TRUE(leerCompleto(fd.get(), escrito, "diccionario", 0));
  EXPECT_EQ(escrito, "<</Type /Pages /Kids [4 0 R 7 0 R 10 0 R]>>");
}

TEST(DiccionarioPDF, UnObjetoEsSuDiccionarioEntreObjYEndobj) {
  EscritorObjetos w;
  w.salida += "%PDF-1.4\n";
  // Takes number 1 and leaves it unwritten, so that the object under test is number 2.
  w.reservar();
  const ObjetoPDF n = w.reservar();
  escribirObjetoDiccionario(w, n, [](DiccionarioPDF& d) { d.nombre("Type", "Catalog"); });
  EXPECT_EQ(w.salida.pendiente(), "%PDF-1.4\n2 0 obj\n<</Type /Catalog>>\nendobj\n");
  // Offsets are indexed by object number minus one, so object 2 is at index 1. It starts at byte
  // 9, after the eight characters of "%PDF-1.4" and the line break.
  EXPECT_EQ(w.desplazamientos[1], 9u);
}

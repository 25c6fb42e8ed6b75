// Páginas comprimidas al terminarse: el flujo final es zlib válido con el resto reemplazado.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "pdf/paginas_comprimidas.h"

namespace {

// Descomprime un flujo zlib completo con la biblioteca (verifica también su adler32).
std::string descomprimir(const std::string& zlib, std::size_t largo) {
  std::string s(largo + 64, '\0');
  uLongf n = s.size();
  int r = uncompress(reinterpret_cast<Bytef*>(s.data()), &n,
                     reinterpret_cast<const Bytef*>(zlib.data()), zlib.size());
  EXPECT_EQ(r, Z_OK);
  s.resize(n);
  return s;
}

}  // namespace

TEST(PaginasComprimidas, ElFlujoEsZlibValidoConLaMarcaReemplazadaSoloEnElResto) {
  std::string largo;
  for (int i = 0; i < 3000; ++i) largo += "BT 10 20 Td <0041> Tj ET " + std::to_string(i) + "\n";
  const std::string marca = std::string(1, kMarcaTotal) + "A";
  struct Caso {
    std::string nombre, contenido, esperado;
  } casos[] = {
      {"sin marca", largo, largo},
      {"vacía", "", ""},
      {"marca al final", largo + "<00" + marca + "> Tj ET\n", largo + "<00[42]> Tj ET\n"},
      {"marca al comienzo", marca + "x" + marca, "[42]x[42]"},
  };
  CompresorDeflate compresor(kNivelFlatePaginas, -15);
  ASSERT_TRUE(compresor.listo());
  auto reemplazar = [&](const std::string& resto) {
    std::string s;
    for (std::size_t i = 0; i < resto.size(); ++i) {
      if (resto[i] == kMarcaTotal) {
        s += "[42]";
        ++i;
      } else {
        s += resto[i];
      }
    }
    return s;
  };
  for (const auto& c : casos) {
    auto p = comprimirPagina(c.contenido, compresor);
    ASSERT_TRUE(p) << c.nombre;
    // Lo comprimido no guarda el margen de trabajo de zlib.
    EXPECT_LE(p.valor().deflate.capacity(), c.contenido.size() / 2 + 64) << c.nombre;
    EXPECT_EQ(contenidoPagina(p.valor()).valor(), c.contenido) << c.nombre;
    auto flujo = flujoPagina(p.valor(), kNivelFlatePaginas, compresor, reemplazar);
    ASSERT_TRUE(flujo) << c.nombre;
    EXPECT_EQ(descomprimir(flujo.valor(), c.esperado.size()), c.esperado) << c.nombre;
  }
}

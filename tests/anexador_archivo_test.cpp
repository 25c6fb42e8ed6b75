// El anexador: cuándo escribe su búfer, su posición, el primer error y el modo sin archivo.
#include "util/anexador_archivo.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/proceso.h"
#include "util/descriptor_archivo.h"

namespace {

// Un texto de n bytes distinto en cada posición a partir de desde.
std::string trozo(std::size_t desde, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; i++) s.push_back(static_cast<char>('a' + (desde + i) % 26));
  return s;
}

}  // namespace

// Con un búfer de 8 bytes: lo que cabe espera, el búfer lleno sale con el byte siguiente y un trozo
// que no cabe en un búfer vacío va directo.
TEST(AnexadorArchivo, EscribeElBuferAlLlenarseYLosTrozosGrandesDirecto) {
  CarpetaTemporal dir;
  const std::string ruta = dir.en("a");
  DescriptorArchivo fd(open(ruta.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd.abierto());
  AnexadorArchivo a(fd.get(), ruta, 8);
  struct Paso {
    std::size_t n;
    std::size_t enArchivo;  // bytes en el archivo después de agregarlo
  } pasos[] = {
      {3, 0},    // cabe
      {5, 0},    // llena el búfer justo: espera
      {1, 8},    // sale el búfer lleno; el byte espera
      {20, 29},  // completa el búfer (16) y el resto, 13 bytes, va directo
      {0, 29},   // nada
      {8, 29},   // el búfer vacío recibe 8: cabe
      {9, 46},   // sale el búfer lleno, y los 9 no caben en el vacío: directo
      {2, 46},
  };
  std::string todo;
  for (const Paso& p : pasos) {
    std::string t = trozo(todo.size(), p.n);
    todo += t;
    ASSERT_TRUE(a.escribir(t.data(), t.size())) << p.n;
    EXPECT_EQ(a.posicion(), todo.size()) << p.n;
    EXPECT_EQ(leerArchivo(ruta).size(), p.enArchivo) << p.n;
    EXPECT_EQ(a.pendiente().size(), todo.size() - p.enArchivo) << p.n;
  }
  ASSERT_TRUE(a.vaciar());
  EXPECT_EQ(a.posicion(), todo.size());
  EXPECT_EQ(leerArchivo(ruta), todo);
}

// Tras el primer error (/dev/full: ENOSPC) cada operación devuelve ese mismo error, también las
// que caben en el búfer.
TEST(AnexadorArchivo, ElPrimerErrorQuedaYNoSeEscribeNadaMas) {
  DescriptorArchivo fd(open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.abierto());
  AnexadorArchivo a(fd.get(), "lleno.pdf", 4);
  ASSERT_TRUE(a.escribir("ab", 2));
  Estado e = a.escribir("cdefghij", 8);
  ASSERT_FALSE(e);
  const std::string error =
      "write lleno.pdf: No space left on device" + rutaCompletaEn("lleno.pdf");
  EXPECT_EQ(e.mensaje(), error);
  EXPECT_EQ(a.escribir("x", 1).mensaje(), error);
  a += "texto";
  a.push_back('y');
  EXPECT_EQ(a.vaciar().mensaje(), error);
  EXPECT_EQ(a.estado().mensaje(), error);
}

TEST(AnexadorArchivo, SinArchivoTodoQuedaEnElBufer) {
  for (AnexadorArchivo a : {AnexadorArchivo(), AnexadorArchivo(-1, "memoria", 4)}) {
    ASSERT_TRUE(a.escribir("0123456789", 10));
    a += "abc";
    a.push_back('!');
    ASSERT_TRUE(a.vaciar());
    EXPECT_EQ(a.pendiente(), "0123456789abc!");
    EXPECT_EQ(a.posicion(), 14u);
    EXPECT_TRUE(a.estado());
  }
}

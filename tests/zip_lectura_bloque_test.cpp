// Bloques leídos con un primer intento chico: el bloque es el mismo que leído de una vez, y el
// búfer solo crece si el archivo llena el intento.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "ayuda/contenidos.h"
#include "ayuda/proceso.h"
#include "util/descriptor_archivo.h"
#include "zip/escritura/lectura_bloque.h"

namespace {

constexpr std::size_t kChico = 64 * 1024;
constexpr std::size_t kLargo = 512 * 1024;

TEST(LeerBloque, IgualQueDeUnaVezYElBuferCreceSoloSiSeLlena) {
  CarpetaTemporal dir;
  struct Caso {
    std::size_t tamano;
    bool crece;  // el primer intento se llena y el búfer pasa al largo del bloque
  } casos[] = {{0, false},         {10 * 1024, false}, {kChico - 1, false}, {kChico, true},
               {kChico + 1, true}, {kLargo, true},     {kLargo + 7, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tamano);
    const std::string datos = bytesAleatorios(c.tamano, 9);
    escribirArchivo(dir.en("a"), datos);
    DescriptorArchivo fd(open(dir.en("a").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.abierto());
    std::vector<std::uint8_t> leidos;
    ssize_t n = leerBloque(fd.get(), leidos, kChico, kLargo);
    const std::size_t esperado = std::min(c.tamano, kLargo);
    ASSERT_EQ(n, static_cast<ssize_t>(esperado));
    EXPECT_EQ(std::string(leidos.begin(), leidos.begin() + n), datos.substr(0, esperado));
    EXPECT_EQ(leidos.size(), c.crece ? kLargo : kChico);
    // El bloque siguiente empieza donde terminó este.
    std::vector<std::uint8_t> siguiente;
    ssize_t m = leerBloque(fd.get(), siguiente, kLargo, kLargo);
    ASSERT_EQ(m, static_cast<ssize_t>(c.tamano - esperado));
    EXPECT_EQ(std::string(siguiente.begin(), siguiente.begin() + m), datos.substr(esperado));
  }
  std::vector<std::uint8_t> leidos;
  errno = 0;
  EXPECT_EQ(leerBloque(-1, leidos, kChico, kLargo), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace

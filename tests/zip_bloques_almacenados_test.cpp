// Tramos de bloques almacenados armados por separado, como los arman los hilos de trabajo: juntos
// dan el mismo flujo que BloquesAlmacenados con los datos de una vez.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda/contenidos.h"
#include "zip/cifrado/contador_aes.h"
#include "zip/escritura/bloques_almacenados.h"

namespace {

// El flujo de BloquesAlmacenados para datos: bloques llenos cerrados al llegar el byte siguiente y
// el último con la marca de final.
std::string flujoDeUnaVez(const std::string& datos) {
  BloquesAlmacenados b;
  std::string flujo;
  const auto* p = reinterpret_cast<const std::uint8_t*>(datos.data());
  std::size_t resta = datos.size();
  while (resta > 0) {
    if (b.lleno()) {
      std::span<std::uint8_t> s = b.cerrar(false);
      flujo.append(reinterpret_cast<const char*>(s.data()), s.size());
    }
    std::size_t k = b.agregar(p, resta);
    p += k;
    resta -= k;
  }
  std::span<std::uint8_t> s = b.cerrar(true);
  flujo.append(reinterpret_cast<const char*>(s.data()), s.size());
  return flujo;
}

// Arma los tramos cortando los datos en cortes; el tamaño total solo se conoce en los tramos que
// terminan a menos de conocerTotal bytes del final, como al leer con un bloque de adelanto. Cada
// tramo sale cifrado con ctr al armarlo.
std::string flujoPorTramos(const std::string& datos, const std::vector<std::size_t>& cortes,
                           std::size_t conocerTotal, ContadorAes& ctr) {
  std::string flujo;
  std::size_t inicio = 0;
  std::vector<std::size_t> fines = cortes;
  fines.push_back(datos.size());
  for (std::size_t fin : fines) {
    const std::size_t n = fin - inicio;
    const std::uint64_t total =
        datos.size() - fin < conocerTotal ? datos.size() : kTamanoDesconocido;
    std::string tramo(n + kEncabezadoAlmacenado * (n / kMaximoAlmacenado + 2), '\0');
    const auto* origen = reinterpret_cast<const std::uint8_t*>(datos.data()) + inicio;
    auto* salida = reinterpret_cast<std::uint8_t*>(tramo.data());
    Resultado<std::size_t> r = armarTramoAlmacenadoCifrado(ctr, origen, n, inicio, total, salida);
    EXPECT_TRUE(r) << r.mensaje();
    const std::size_t largo = r ? r.valor() : 0;
    EXPECT_EQ(largo, inicioTramoAlmacenado(fin) - inicioTramoAlmacenado(inicio));
    flujo.append(tramo, 0, largo);
    inicio = fin;
  }
  return flujo;
}

TEST(TramosAlmacenados, JuntosSonElFlujoDeUnaVezCifrado) {
  const std::size_t m = kMaximoAlmacenado;
  constexpr std::size_t kLeido = 512 * 1024;  // como los bloques de dos hilos
  struct Caso {
    const char* nombre;
    std::size_t total;
    std::vector<std::size_t> cortes;
    std::size_t conocerTotal;
  } casos[] = {
      {"un byte", 1, {}, 1},
      {"un bloque justo", m, {}, 1},
      {"un bloque y un byte", m + 1, {}, 1},
      {"corte en la frontera de un bloque", 3 * m, {m, 2 * m}, m},
      {"cortes dentro de bloques", 3 * m + 7, {1, m - 1, m + 5, 2 * m + 3}, m},
      // El último bloque almacenado empieza en el tramo anterior y termina en el último.
      {"último bloque entre dos tramos", kLeido + 100, {kLeido}, kLeido},
      {"fin justo tras un tramo lleno", 2 * kLeido, {kLeido}, kLeido},
      {"tres tramos y tres bytes", 3 * kLeido + 3, {kLeido, 2 * kLeido}, kLeido},
      {"fin en frontera de bloque almacenado", 9 * m, {kLeido}, kLeido},
  };
  std::uint8_t clave[32];
  for (int i = 0; i < 32; i++) clave[i] = static_cast<std::uint8_t>(7 * i + 1);
  ContadorAes ctr;
  ASSERT_TRUE(ctr.iniciar(clave));
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string datos = bytesAleatorios(c.total, 5);
    const std::string deUnaVez = flujoDeUnaVez(datos);
    // Cifrado al armar cada tramo: el flujo de una vez cifrado entero después; descifrado, el
    // mismo flujo.
    std::string cifrado = deUnaVez;
    ASSERT_TRUE(ctr.cifrar(0, reinterpret_cast<std::uint8_t*>(cifrado.data()), cifrado.size()));
    ASSERT_NE(cifrado, deUnaVez);
    std::string porTramos = flujoPorTramos(datos, c.cortes, c.conocerTotal, ctr);
    EXPECT_TRUE(porTramos == cifrado);
    ASSERT_TRUE(ctr.cifrar(0, reinterpret_cast<std::uint8_t*>(porTramos.data()), porTramos.size()));
    EXPECT_TRUE(porTramos == deUnaVez);
  }
}

// La posición de un tramo: los datos más los encabezados de los bloques que empiezan antes.
TEST(TramosAlmacenados, InicioDelTramo) {
  const std::uint64_t m = kMaximoAlmacenado;
  const std::pair<std::uint64_t, std::uint64_t> casos[] = {
      {0, 0}, {1, 6}, {m - 1, m + 4}, {m, m + 5}, {m + 1, m + 11}, {2 * m, 2 * m + 10}};
  for (auto [d, esperado] : casos) EXPECT_EQ(inicioTramoAlmacenado(d), esperado) << d;
  // Un byte dentro de un bloque está donde lo pone posicionAlmacenada.
  for (std::uint64_t d : {std::uint64_t{1}, m - 1, m + 1, 5 * m + 17})
    EXPECT_EQ(inicioTramoAlmacenado(d), posicionAlmacenada(d)) << d;
}

}  // namespace

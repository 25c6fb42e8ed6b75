// La lista SHA256SUMS.txt: cada línea como la escribe GNU sha256sum (también con nombres que se
// escapan) y su lectura, que rechaza lo que sha256sum no escribiría.
#include "zip/formato/lista_sumas.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/proceso.h"

namespace {

ResumenBinario resumenDe(const std::string& datos) {
  ResumenSha256 s;
  EXPECT_TRUE(s.agregar(datos.data(), datos.size()));
  Resultado<ResumenBinario> r = s.terminar();
  EXPECT_TRUE(r);
  return r ? r.valor() : ResumenBinario{};
}

}  // namespace

TEST(ListaSumas, CadaLineaIgualALaDeSha256sum) {
  if (ejecutarShell("command -v sha256sum").codigo != 0) GTEST_SKIP() << "falta sha256sum";
  const std::vector<std::string> nombres = {
      "simple.pdf",        "1002 Ñoño Pérez - Expediente.pdf",
      "con\\barra",        "con\nsalto",
      "con\rretorno",      "\\al\\principio\n",
      "espacios  dobles ", "vacío y ácentos",
      "*asterisco",
  };
  CarpetaTemporal dir;
  for (std::size_t i = 0; i < nombres.size(); i++) {
    const std::string contenido = "contenido " + std::to_string(i) + std::string(i * 1000, 'x');
    escribirArchivo(dir.en(nombres[i]), contenido);
    // El nombre va como argumento sin pasar por el shell: una variable de entorno no sirve con
    // un salto de línea al final, así que se pasa por un archivo con el nombre y xargs -0.
    escribirArchivo(dir.en(".nombre"), nombres[i] + '\0');
    SalidaProceso r = ejecutarShell("xargs -0 sha256sum -- < .nombre", dir.ruta());
    ASSERT_EQ(r.codigo, 0) << r.error;
    EXPECT_EQ(lineaSuma(resumenDe(contenido), nombres[i]), r.salida)
        << ::testing::PrintToString(nombres[i]);
  }
}

TEST(ListaSumas, ResumenDeVacioYHexadecimalEnMinusculas) {
  EXPECT_EQ(hexResumen(resumenDe("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  ResumenSha256 s;
  ASSERT_TRUE(s.agregar("ab", 2));
  ASSERT_TRUE(s.agregar("c", 1));
  Resultado<ResumenBinario> r = s.terminar();
  ASSERT_TRUE(r);
  EXPECT_EQ(hexResumen(r.valor()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Terminar empieza otro resumen vacío.
  EXPECT_EQ(hexResumen(s.terminar().valor()), hexResumen(resumenDe("")));
}

TEST(ListaSumas, LeerDevuelveLoQueSeEscribio) {
  const std::vector<std::string> nombres = {"a/b.pdf", "con\\barra", "con\nsalto\r", "ñ"};
  std::string texto;
  for (const auto& n : nombres) texto += lineaSuma(resumenDe(n), n);
  Resultado<std::vector<LineaSuma>> l = leerListaSumas(texto);
  ASSERT_TRUE(l) << l.mensaje();
  ASSERT_EQ(l.valor().size(), nombres.size());
  for (std::size_t i = 0; i < nombres.size(); i++) {
    EXPECT_EQ(l.valor()[i].nombre, nombres[i]);
    EXPECT_EQ(l.valor()[i].resumen, resumenDe(nombres[i]));
  }
  EXPECT_TRUE(leerListaSumas("").valor().empty());
}

TEST(ListaSumas, LineasMalFormadasSeRechazanConSuNumero) {
  const std::string bueno = lineaSuma(resumenDe("x"), "x");
  const std::string hex = hexResumen(resumenDe("x"));
  struct Caso {
    std::string texto;
    std::string error;
  } casos[] = {
      {bueno + hex + "  sin fin", "línea 2 sin fin de línea"},
      {hex + " x\n", "línea 1 mal formada"},                      // un solo blanco
      {hex.substr(1) + "   x\n", "línea 1 mal formada"},          // 63 dígitos
      {"g" + hex.substr(1) + "  x\n", "línea 1 mal formada"},     // no hexadecimal
      {hex + "  \n", "línea 1 mal formada"},                      // sin nombre
      {bueno + "\\" + hex + "  a\\tb\n", "línea 2 mal formada"},  // escape que no existe
      {"\\" + hex + "  fin\\\n", "línea 1 mal formada"},          // escape cortado
      {"\n", "línea 1 mal formada"},
  };
  for (const auto& c : casos) {
    Resultado<std::vector<LineaSuma>> l = leerListaSumas(c.texto);
    ASSERT_FALSE(l) << ::testing::PrintToString(c.texto);
    EXPECT_EQ(l.mensaje(), c.error) << ::testing::PrintToString(c.texto);
  }
}

// Leída de a trozos, sin guardarla entera, la lista da las mismas líneas y los mismos errores se
// corten donde se corten los trozos (también dentro de un escape o justo en un fin de línea).
TEST(ListaSumas, LeidaDeATrozosDaLoMismoQueEntera) {
  const std::vector<std::string> nombres = {"a/b.pdf", "con\\barra", "con\nsalto\r", "ñ", "x"};
  std::string texto;
  for (const auto& n : nombres) texto += lineaSuma(resumenDe(n), n);
  for (const std::string& t : {texto, texto + "sin fin", texto + "x\n"}) {
    Resultado<std::vector<LineaSuma>> entera = leerListaSumas(t);
    for (std::size_t trozo = 1; trozo <= t.size(); trozo++) {
      std::vector<LineaSuma> lineas;
      LectorListaSumas lector([&](std::string_view nombre, const ResumenBinario& r) {
        lineas.push_back({std::string(nombre), r});
      });
      for (std::size_t p = 0; p < t.size(); p += trozo)
        lector.agregar(std::string_view(t).substr(p, trozo));
      Estado e = lector.terminar();
      ASSERT_EQ(e.mensaje(), entera.mensaje()) << trozo;
      if (!entera) continue;
      ASSERT_EQ(lineas.size(), nombres.size()) << trozo;
      for (std::size_t i = 0; i < nombres.size(); i++) {
        EXPECT_EQ(lineas[i].nombre, nombres[i]) << trozo;
        EXPECT_EQ(lineas[i].resumen, resumenDe(nombres[i])) << trozo;
      }
    }
  }
}

// La línea más larga posible (un nombre de 65,535 bytes, cada uno escapado) se lee; una línea más
// larga se rechaza en cuanto pasa de ese largo, aunque su fin nunca llegue.
TEST(ListaSumas, LineaMasLargaQueLaMasLargaPosibleSeRechaza) {
  const std::string maximo(65535, '\\');
  const std::string linea = lineaSuma(resumenDe("x"), maximo);
  ASSERT_EQ(linea.size(), kLargoMaximoLineaSuma + 1);
  Resultado<std::vector<LineaSuma>> l = leerListaSumas(linea);
  ASSERT_TRUE(l) << l.mensaje();
  EXPECT_EQ(l.valor().at(0).nombre, maximo);

  LectorListaSumas lector([](std::string_view, const ResumenBinario&) {});
  lector.agregar(lineaSuma(resumenDe("x"), "x"));
  const std::string trozo(4096, 'a');
  for (std::size_t n = 0; n <= kLargoMaximoLineaSuma; n += trozo.size()) lector.agregar(trozo);
  EXPECT_EQ(lector.terminar().mensaje(), "línea 2 demasiado larga");
}

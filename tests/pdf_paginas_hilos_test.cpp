// Páginas escritas al terminarse: cada página sale comprimida al temporal en cuanto termina; su
// pie espera al total de páginas en un flujo aparte, y lo que ve el lector es lo mismo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "pdf/salida_paginas.h"

namespace {

const std::string kMarca =
    "\x01"
    "A";

// El contenido de cada página tal como lo lee qpdf: sus flujos unidos y sin comprimir.
std::vector<std::string> contenidosPorPagina(const std::string& ruta) {
  SalidaProceso s =
      ejecutar("/usr/bin/qpdf",
               {"--qdf", "--object-streams=disable", "--coalesce-contents", ruta, "-"}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  std::vector<std::string> paginas;
  const std::string rotulo = "%% Contents for page ";
  for (std::size_t p = s.salida.find(rotulo); p != std::string::npos;
       p = s.salida.find(rotulo, p + 1)) {
    std::size_t ini = s.salida.find("stream\n", p) + 7;
    std::size_t fin = s.salida.find("endstream", ini);
    std::string c = s.salida.substr(ini, fin - ini);
    // qpdf decide los saltos de línea al unir los flujos y al final.
    while (!c.empty() && c.back() == '\n') c.pop_back();
    while (!c.empty() && c.front() == '\n') c.erase(0, 1);
    paginas.push_back(c);
  }
  return paginas;
}

}  // namespace

TEST(SalidaPaginas, CadaPaginaConSuPieQueEsperaAlTotal) {
  CarpetaTemporal tmp;
  std::string largo;
  for (int i = 0; i < 3000; ++i) largo += "BT " + std::to_string(i % 500) + " 20 Td <0041> Tj ET\n";
  struct Caso {
    std::string nombre, contenido;
    std::size_t inicioPie;
    std::string esperado;
  } casos[] = {
      {"sin pie", largo, std::string::npos, largo},
      {"vacía", "", std::string::npos, ""},
      {"pie al final", largo + "BT <0050" + kMarca + "> Tj ET\n", largo.size(),
       largo + "BT <00500034> Tj ET\n"},
      {"pie desde el comienzo con dos marcas",
       "BT <" + kMarca + "> Tj ET BT <" + kMarca + "> Tj ET\n", 0,
       "BT <0034> Tj ET BT <0034> Tj ET\n"},
  };
  const std::string ruta = tmp.en("p.pdf");
  SalidaPaginas salida(ruta, 0640);
  for (const auto& c : casos) (void)salida.agregar(c.contenido, c.inicioPie);
  CierreDocumento cierre;
  cierre.anchoPt = 612;
  cierre.altoPt = 792;
  cierre.escribirFuentes = [](EscritorObjetos&) -> Resultado<std::vector<FuenteEscrita>> {
    return std::vector<FuenteEscrita>{};
  };
  cierre.reemplazarTotal = [](std::string_view pie, int total) {
    std::string s;
    for (std::size_t i = 0; i < pie.size(); ++i) {
      if (pie[i] == '\x01') {
        for (char d : std::to_string(total)) s += "003" + std::string(1, d);
        ++i;
      } else {
        s += pie[i];
      }
    }
    return s;
  };
  ASSERT_TRUE(salida.terminar(cierre).ok());
  ASSERT_TRUE(salida.confirmar(ruta, 0640).ok());
  revisarConQpdf(ruta);
  std::vector<std::string> paginas = contenidosPorPagina(ruta);
  ASSERT_EQ(paginas.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    std::string esperado = casos[i].esperado;
    while (!esperado.empty() && esperado.back() == '\n') esperado.pop_back();
    EXPECT_EQ(paginas[i], esperado) << casos[i].nombre;
  }
  std::vector<std::string> quedan;
  for (const auto& a : std::filesystem::directory_iterator(tmp.ruta()))
    quedan.push_back(a.path().filename().string());
  EXPECT_EQ(quedan, std::vector<std::string>{"p.pdf"});
}

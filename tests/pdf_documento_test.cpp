// Documento PDF: fuentes por familia y estilo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "pdf/documento.h"

namespace {

const char* const kRegular = "assets/LiberationSerif-Regular.ttf";
const char* const kNegrita = "assets/LiberationSerif-Bold.ttf";
const char* const kCursiva = "assets/LiberationSerif-Italic.ttf";
const char* const kNegritaCursiva = "assets/LiberationSerif-BoldItalic.ttf";

Documento documentoCarta() {
  return Documento("P", "mm", "Letter", dirFuente());
}

}  // namespace

TEST(DocumentoFuentes, CadaEstiloSeleccionaLaFuenteRegistradaConEse) {
  Documento d = documentoCarta();
  // Registradas en otro orden que el de la enumeración: el índice es el del registro.
  struct Caso {
    EstiloFuente estilo;
    const char* archivo;
  } casos[] = {{EstiloFuente::negritaCursiva, kNegritaCursiva},
               {EstiloFuente::regular, kRegular},
               {EstiloFuente::cursiva, kCursiva},
               {EstiloFuente::negrita, kNegrita}};
  for (const Caso& c : casos) d.registrarFuente("LiberationSerif", c.estilo, c.archivo);
  EXPECT_EQ(d.fuente(), -1);
  EXPECT_EQ(d.estiloFuente(), EstiloFuente::regular);
  for (int i = 0; i < 4; ++i) {
    d.fijarFuente("liberationSERIF", casos[i].estilo, 10);
    EXPECT_EQ(d.fuente(), i);
    EXPECT_EQ(d.estiloFuente(), casos[i].estilo);
  }
  EXPECT_FALSE(d.tieneError());
}

TEST(DocumentoFuentes, RegistrarOtraVezElMismoEstiloReemplazaSuArchivo) {
  CarpetaTemporal tmp;
  Documento d = documentoCarta();
  d.registrarFuente("LiberationSerif", EstiloFuente::regular, kNegrita);
  d.registrarFuente("LiberationSerif", EstiloFuente::regular, kRegular);
  d.agregarPagina();
  d.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  EXPECT_EQ(d.fuente(), 0);
  d.celda(0, 5, "Reemplazada", Avance::siguienteLinea, Alineacion::izquierda);
  const std::string ruta = tmp.en("r.pdf");
  ASSERT_TRUE(d.guardar(ruta).ok());
  SalidaProceso fuentes = ejecutar("/usr/bin/pdffonts", {ruta}, ".");
  ASSERT_EQ(fuentes.codigo, 0);
  EXPECT_NE(fuentes.salida.find("+LiberationSerif "), std::string::npos) << fuentes.salida;
  EXPECT_EQ(fuentes.salida.find("Bold"), std::string::npos) << fuentes.salida;
}

TEST(DocumentoFuentes, UnEstiloSinRegistrarDejaElErrorConSusLetras) {
  struct Caso {
    EstiloFuente estilo;
    std::string mensaje;
  } casos[] = {{EstiloFuente::negrita, "fuente no definida: LiberationSerif B"},
               {EstiloFuente::cursiva, "fuente no definida: LiberationSerif I"},
               {EstiloFuente::negritaCursiva, "fuente no definida: LiberationSerif BI"}};
  for (const Caso& c : casos) {
    Documento d = documentoCarta();
    d.registrarFuente("LiberationSerif", EstiloFuente::regular, kRegular);
    d.agregarPagina();
    d.fijarFuente("LiberationSerif", c.estilo, 10);
    EXPECT_EQ(d.generarPDF().mensaje(), c.mensaje);
  }
  Documento otra = documentoCarta();
  otra.registrarFuente("LiberationSerif", EstiloFuente::negrita, kNegrita);
  otra.fijarFuente("Otra", EstiloFuente::regular, 10);
  EXPECT_EQ(otra.generarPDF().mensaje(), "fuente no definida: Otra ");
}

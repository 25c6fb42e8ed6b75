// Programa de fuente compartido entre documentos: un documento escrito tras otros sale con los
// mismos bytes que escrito solo en un hilo nuevo, también cuando pide glifos fuera de la base o
// demasiados, y se dibuja y lee bien.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "reportes/reporte.h"
#include "util/utf8.h"

namespace {

// Escribe en ruta un documento de una página con el texto en regular y en negrita.
void escribir(const std::string& ruta, const std::string& texto) {
  Reporte r = nuevoReporte(configPrueba(), Empresa{"Prueba", "", ""});
  r.pdf.agregarPagina();
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::regular, 10);
  r.pdf.multiCelda(0, 5, texto, Alineacion::izquierda);
  r.pdf.fijarFuente("LiberationSerif", EstiloFuente::negrita, 10);
  r.pdf.multiCelda(0, 5, texto, Alineacion::izquierda);
  ASSERT_TRUE(escribirReporte(r, ruta).ok());
}

// Lo mismo en un hilo nuevo, que no tiene programas guardados.
void escribirSolo(const std::string& ruta, const std::string& texto) {
  std::thread t([&] { escribir(ruta, texto); });
  t.join();
}

// La primera página dibujada en gris a 60 ppp (PGM).
std::string dibujo(const std::string& ruta) {
  SalidaProceso s =
      ejecutar("/usr/bin/pdftoppm", {"-r", "60", "-gray", "-f", "1", "-l", "1", ruta}, ".");
  EXPECT_EQ(s.codigo, 0) << s.error;
  EXPECT_GT(s.salida.size(), 1000u);
  return s.salida;
}

class ProgramaFuente : public ::testing::Test {
 protected:
  // Escribe el texto tras lo ya escrito en este hilo y solo: mismos bytes, se dibuja y se lee.
  void igualQueSolo(const std::string& nombre, const std::string& texto) {
    SCOPED_TRACE(nombre);
    std::string tras = tmp.en(nombre + "-tras.pdf"), solo = tmp.en(nombre + "-solo.pdf");
    escribir(tras, texto);
    escribirSolo(solo, texto);
    revisarConQpdf(tras);
    EXPECT_TRUE(leerArchivo(tras) == leerArchivo(solo));
    EXPECT_EQ(dibujo(tras), dibujo(solo));
    EXPECT_EQ(textoPDF(tras), textoPDF(solo));
    EXPECT_NE(textoPDF(tras).find(texto.substr(0, 3)), std::string::npos);
  }
  CarpetaTemporal tmp;
};

}  // namespace

TEST_F(ProgramaFuente, DocumentosSeguidosSeDibujanIgualQueSolos) {
  igualQueSolo("a", "Ana Pérez acude a consulta.");
  igualQueSolo("b", "¿Xilófono? ¡Zoë Núñez! 0123456789 $ % ° — «ñandú»");  // glifos nuevos
  igualQueSolo("b2", "Łódź, Šiauliai y Ørsted");                           // fuera de la base
  igualQueSolo("b3", "Šiauliai, Łódź y Ørsted");  // el mismo conjunto, ya guardado
  igualQueSolo("c", "Ana");                       // un subconjunto de lo ya visto
  // Más glifos de los que se comparten: el documento lleva su programa propio.
  std::string muchos;
  for (char32_t c = 0x391; c <= 0x3C9; ++c) agregarUtf8(muchos, c);  // griego
  for (char32_t c = 0x410; c <= 0x44F; ++c) agregarUtf8(muchos, c);  // cirílico
  for (char32_t c = 0x100; c <= 0x17F; ++c) agregarUtf8(muchos, c);  // latín extendido
  igualQueSolo("muchos", muchos);
  // La base no se agranda con lo anterior: "d" sale igual que "c".
  igualQueSolo("d", "Ana");
  EXPECT_TRUE(leerArchivo(tmp.en("d-tras.pdf")) == leerArchivo(tmp.en("c-tras.pdf")));
}

// Páginas comprimidas en el hilo de fondo: varios hilos que escriben, cada uno con documentos
// intercalados, recuperan cada página con su propio contenido.
#include "pdf/compresion_fondo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPaginas = 24;  // varias veces la cola del fondo: encolar también espera

std::string contenido(int hilo, int documento, int pagina) {
  std::string s;
  for (int i = 0; i < 200; ++i)
    s += "BT " + std::to_string(hilo) + " " + std::to_string(documento) + " " +
         std::to_string(pagina) + " Td <00" + std::to_string(i % 10) + "> Tj ET\n";
  return s;
}

// Escribe rondas de dos documentos intercalados y anota lo que no vuelve igual.
void escribirDocumentos(int hilo, std::vector<std::string>& fallas) {
  for (int ronda = 0; ronda < 3; ++ronda) {
    PaginasEnFondo docs[2];
    std::vector<PaginaComprimida> paginas[2] = {std::vector<PaginaComprimida>(kPaginas),
                                                std::vector<PaginaComprimida>(kPaginas)};
    for (int p = 0; p < kPaginas; ++p)
      for (int d = 0; d < 2; ++d) (void)docs[d].encolar(contenido(hilo, d, p), &paginas[d][p]);
    for (int d = 0; d < 2; ++d) {
      Estado e = docs[d].esperar();
      if (!e) fallas.push_back(e.mensaje());
      for (int p = 0; p < kPaginas; ++p) {
        Resultado<std::string> c = contenidoPagina(paginas[d][p]);
        if (!c || c.valor() != contenido(hilo, d, p))
          fallas.push_back("hilo " + std::to_string(hilo) + " documento " + std::to_string(d) +
                           " página " + std::to_string(p));
      }
    }
  }
}

}  // namespace

TEST(PaginasEnFondo, HilosConDocumentosIntercaladosRecuperanCadaPagina) {
  std::vector<std::string> fallas[4];
  std::vector<std::thread> hilos;
  for (int h = 0; h < 3; ++h) hilos.emplace_back(escribirDocumentos, h, std::ref(fallas[h]));
  escribirDocumentos(3, fallas[3]);  // también el hilo principal
  for (auto& t : hilos) t.join();
  for (const auto& f : fallas)
    EXPECT_TRUE(f.empty()) << f.size() << " fallas; la primera: " << f[0];
}

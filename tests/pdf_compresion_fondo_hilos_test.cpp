// Páginas comprimidas en el hilo de fondo: varios hilos que escriben, cada uno con documentos
// intercalados, recuperan cada página con su propio contenido; sin hilo de fondo, igual.
#include "pdf/compresion_fondo.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ayuda/proceso.h"

namespace {

constexpr int kPaginas = 24;  // varias veces la cola del fondo: encolar también espera

std::string contenido(int hilo, int documento, int pagina) {
  std::string s;
  for (int i = 0; i < 200; ++i)
    s += "BT " + std::to_string(hilo) + " " + std::to_string(documento) + " " +
         std::to_string(pagina) + " Td <00" + std::to_string(i % 10) + "> Tj ET\n";
  return s;
}

// El flujo zlib descomprimido; vacío si no es un flujo válido.
std::string inflar(const std::string& z) {
  std::string salida(1 << 16, '\0');
  uLongf n = salida.size();
  if (uncompress(reinterpret_cast<Bytef*>(salida.data()), &n,
                 reinterpret_cast<const Bytef*>(z.data()), z.size()) != Z_OK)
    return "";
  salida.resize(n);
  return salida;
}

// Escribe rondas de dos documentos intercalados, recogiendo a ratos lo ya comprimido, y anota lo
// que no vuelve igual o en otro orden.
void escribirDocumentos(int hilo, std::vector<std::string>& fallas) {
  for (int ronda = 0; ronda < 3; ++ronda) {
    PaginasEnFondo docs[2];
    std::vector<std::string> flujos[2];
    auto recoger = [&](int d, bool todas) {
      Estado e =
          docs[d].recoger(todas, [&](std::string&& z) { flujos[d].push_back(std::move(z)); });
      if (!e) fallas.push_back(e.mensaje());
    };
    for (int p = 0; p < kPaginas; ++p)
      for (int d = 0; d < 2; ++d) {
        (void)docs[d].encolar(contenido(hilo, d, p));
        if (p % 5 == 4) recoger(d, false);
      }
    for (int d = 0; d < 2; ++d) {
      recoger(d, true);
      if (flujos[d].size() != static_cast<std::size_t>(kPaginas)) {
        fallas.push_back("hilo " + std::to_string(hilo) + " documento " + std::to_string(d) + ": " +
                         std::to_string(flujos[d].size()) + " páginas");
        continue;
      }
      for (int p = 0; p < kPaginas; ++p)
        if (inflar(flujos[d][static_cast<std::size_t>(p)]) != contenido(hilo, d, p))
          fallas.push_back("hilo " + std::to_string(hilo) + " documento " + std::to_string(d) +
                           " página " + std::to_string(p));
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

// Si el sistema no deja crear el hilo de fondo (sin lugar para más hilos), las páginas se
// comprimen en el hilo que las encola y vuelven iguales y en orden; nada termina el proceso.
TEST(PaginasEnFondo, SinHiloDeFondoSeComprimenEnElHiloQueEscribe) {
  const std::string r = enProcesoSinPrivilegios([] {
    std::string r;
    // Un hilo nuevo, sin compresión de fondo heredada de otra prueba, pone el tope y escribe.
    std::thread([&r] {
      const rlimit unSolo{1, 1};
      if (setrlimit(RLIMIT_NPROC, &unSolo) != 0) {
        r = "setrlimit";
        return;
      }
      try {
        std::thread([] {}).join();
        r = "el sistema todavía crea hilos";
        return;
      } catch (const std::system_error&) {
      }
      std::vector<std::string> fallas;
      escribirDocumentos(0, fallas);
      for (const std::string& f : fallas) r += f + "\n";
    }).join();
    return r;
  });
  EXPECT_EQ(r, "");
}

// Un hilo que dibuja entre varios comprime él mismo sus páginas: no nace ningún hilo de fondo y
// las páginas vuelven iguales y en orden.
TEST(PaginasEnFondo, ConLaCompresionEnEsteHiloNoNaceHiloDeFondo) {
  auto hilosDelProceso = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator{});
  };
  std::vector<std::string> fallas;
  long antes = 0, despues = 0;
  std::thread([&] {
    comprimirPaginasEnEsteHilo();
    antes = hilosDelProceso();
    escribirDocumentos(0, fallas);
    despues = hilosDelProceso();
  }).join();
  EXPECT_EQ(fallas, std::vector<std::string>{});
  EXPECT_EQ(despues, antes);
}

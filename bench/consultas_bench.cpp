// Tiempo de todas las consultas por paciente, para cada paciente de cada base dada, con los planes
// por omisión y sin división de tablas derivadas (planes como los de MySQL); la mejor de tres
// rondas. Uso: consultas_bench <central> <base> [<base> ...]   (servidor de pruebas en
// 127.0.0.1:3306)
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "db/catalogo.h"
#include "db/conexion.h"
#include "db/ejecutor.h"

namespace {

using Reloj = std::chrono::steady_clock;

const char* const kPorPaciente[] = {
    "obtenerDatosPaciente",
    "obtenerRecetas",
    "obtenerNotasEvolucion",
    "obtenerNotasAdicionales",
    "obtenerAnalisisClinicos",
    "obtenerEstudiosGabinete",
    "obtenerRegistrosCrecimiento",
    "obtenerRegistrosPrenatal",
    "obtenerVacunas",
    "obtenerImagenes",
    "obtenerDocumentos",
    "obtenerEnlaces",
    "obtenerHistoriasClinicas",
    "obtenerFormatos",
    "obtenerCargosGenerales",
    "obtenerCargos",
    "obtenerAbonos",
    "obtenerCotizaciones",
};

const std::size_t kConsultas = sizeof(kPorPaciente) / sizeof(kPorPaciente[0]);

struct Medida {
  std::size_t pacientes = 0;
  std::size_t filas = 0;
  double segundos = 0;
  std::vector<double> porConsulta = std::vector<double>(kConsultas, 0.0);
};

// Corre todas las consultas por paciente para cada paciente; termina el programa si una falla.
Medida medir(ConexionDB& db) {
  auto lista = ejecutarQueryResultado(db, "SELECT CODIGOPACIENTE FROM PACIENTE");
  if (!lista) {
    std::fprintf(stderr, "%s\n", lista.mensaje().c_str());
    std::exit(1);
  }
  Medida m;
  auto inicio = Reloj::now();
  for (const Fila& p : lista.valor().rows) {
    const std::string& codigo = p.at("CODIGOPACIENTE");
    for (std::size_t q = 0; q < kConsultas; q++) {
      const char* nombre = kPorPaciente[q];
      std::vector<ArgumentoSQL> args(std::string(nombre) == "obtenerVacunas" ? 2 : 1, codigo);
      auto t0 = Reloj::now();
      auto r = ejecutarQueryResultado(db, textoQuery(nombre), args);
      m.porConsulta[q] += std::chrono::duration<double>(Reloj::now() - t0).count();
      if (!r) {
        std::fprintf(stderr, "%s: %s\n", nombre, r.mensaje().c_str());
        std::exit(1);
      }
      m.filas += r.valor().rows.size();
    }
    m.pacientes++;
  }
  m.segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: %s <central> <base> [<base> ...]\n", argv[0]);
    return 2;
  }
  initQueries();
  aplicarCentral(argv[1]);
  const char* modos[] = {"por omisión", "split_materialized=off"};
  // Una conexión por base y modo; las rondas se intercalan y se queda la más rápida de cada una,
  // para que la carga ajena de la máquina no se confunda con el crecimiento de la clínica.
  std::vector<ConexionDB> conexiones;
  for (int i = 2; i < argc; i++) {
    for (int modo = 0; modo < 2; modo++) {
      auto c = conectarDB(DsnMySQL{"exportador", "clave_pruebas", "127.0.0.1", 3306, argv[i]});
      if (!c) {
        std::fprintf(stderr, "%s\n", c.mensaje().c_str());
        return 1;
      }
      conexiones.push_back(std::move(c).valor());
      if (modo == 1) {
        mysql_query(conexiones.back().mysql.get(),
                    "SET SESSION optimizer_switch='split_materialized=off'");
      }
      medir(conexiones.back());  // calienta el búfer del servidor y el caché de sentencias
    }
  }
  const int kRondas = 3;
  std::vector<std::vector<Medida>> medidas(2, std::vector<Medida>(argc - 2));
  for (int ronda = 0; ronda < kRondas; ronda++) {
    for (int i = 0; i < argc - 2; i++) {
      for (int modo = 0; modo < 2; modo++) {
        Medida m = medir(conexiones[static_cast<std::size_t>(2 * i + modo)]);
        Medida& mejor = medidas[modo][static_cast<std::size_t>(i)];
        if (ronda == 0 || m.segundos < mejor.segundos) mejor = m;
      }
    }
  }
  for (int i = 0; i < argc - 2; i++) {
    for (int modo = 0; modo < 2; modo++) {
      const Medida& m = medidas[modo][static_cast<std::size_t>(i)];
      std::printf("%-24s %-24s %6zu pacientes %8zu filas %8.2f s %7.3f ms/paciente\n", argv[i + 2],
                  modos[modo], m.pacientes, m.filas, m.segundos,
                  1000.0 * m.segundos / static_cast<double>(m.pacientes));
    }
  }
  for (int modo = 0; modo < 2; modo++) {
    const Medida& a = medidas[modo].front();
    const Medida& b = medidas[modo].back();
    if (medidas[modo].size() > 1) {
      std::printf("%s: %zu → %zu pacientes, tiempo total ×%.2f (pacientes ×%.2f)\n", modos[modo],
                  a.pacientes, b.pacientes, b.segundos / a.segundos,
                  static_cast<double>(b.pacientes) / static_cast<double>(a.pacientes));
      // Tiempo por paciente de cada consulta en la primera y la última base.
      for (std::size_t q = 0; q < kConsultas; q++) {
        std::printf("  %-28s %7.3f → %7.3f ms/paciente\n", kPorPaciente[q],
                    1000.0 * a.porConsulta[q] / static_cast<double>(a.pacientes),
                    1000.0 * b.porConsulta[q] / static_cast<double>(b.pacientes));
      }
    }
  }
  return 0;
}

// Piso de una exportación: las sentencias que mandó, leídas de su bitácora con sus argumentos,
// repetidas con el mismo cliente y el mismo camino de sentencias preparadas (ejecutarQuery en
// una conexión con instantánea, como la exportación), leyendo todas las filas, sin PDF ni ZIP.
// Mide aparte la fase de pacientes: las sentencias entre "Iniciando exportación de N paciente(s)"
// y la siguiente línea INFO que no es la marca "[i/n] ..." de un paciente, un "Generado: " ni la de
// una carpeta ya usada. Son las de cada lote de pacientes tal como se mandaron (una por consulta y
// lote, y las repetidas al partir un lote o al consultar un paciente solo): su piso.
// Los argumentos se ligan como texto: sin -medic, la exportación no liga enteros.
// Servidor de pruebas en 127.0.0.1:3306.
// Uso: piso_bench <base> <bitácora> [--repeticiones N]
// Imprime el valor de split_materialized del servidor y una línea "piso: clave=valor ...".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "conexion_bench.h"
#include "db/conexion.h"
#include "db/ejecutor.h"

namespace {

using Reloj = std::chrono::steady_clock;

// Una sentencia de la bitácora, ya separada en texto y argumentos.
struct Sentencia {
  std::string texto;
  std::vector<ArgumentoSQL> args;
  bool dePacientes = false;  // mandada en la fase de pacientes
};

struct Bitacora {
  std::vector<Sentencia> sentencias;
  std::size_t pacientes = 0;  // marcas "[i/n]" vistas
};

// Cuántos "?" lleva la sentencia fuera de literales entre comillas.
std::size_t marcadores(std::string_view s) {
  std::size_t n = 0;
  char comilla = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (comilla) {
      if (c == '\\')
        ++i;
      else if (c == comilla)
        comilla = 0;
    } else if (c == '\'' || c == '"' || c == '`') {
      comilla = c;
    } else if (c == '?') {
      ++n;
    }
  }
  return n;
}

// Separa "texto -- args: [a b c]" según los marcadores de texto; con más de un marcador, los
// argumentos no pueden llevar blancos (la forma de la bitácora no los distingue).
bool separar(std::string_view mensaje, Sentencia& s, std::string& error) {
  const std::string_view sep = " -- args: [";
  std::size_t p = mensaje.rfind(sep);
  if (p == std::string_view::npos || mensaje.back() != ']') {
    s.texto = std::string(mensaje);
  } else {
    s.texto = std::string(mensaje.substr(0, p));
    std::string_view lista = mensaje.substr(p + sep.size());
    lista.remove_suffix(1);
    std::size_t n = marcadores(s.texto);
    if (n == 1) {
      s.args.emplace_back(std::string(lista));
    } else {
      std::size_t ini = 0;
      for (;;) {
        std::size_t fin = lista.find(' ', ini);
        s.args.emplace_back(std::string(lista.substr(ini, fin - ini)));
        if (fin == std::string_view::npos) break;
        ini = fin + 1;
      }
    }
  }
  if (s.args.size() != marcadores(s.texto)) {
    error = "argumentos que no se pueden separar: " + std::string(mensaje.substr(0, 300));
    return false;
  }
  return true;
}

// Lee las líneas "SQL" de la bitácora y marca las de la fase de pacientes.
bool leerBitacora(const std::string& ruta, Bitacora& b, std::string& error) {
  std::ifstream f(ruta);
  if (!f) {
    error = "no se pudo abrir " + ruta;
    return false;
  }
  enum { Antes, Pacientes, Despues } fase = Antes;
  std::string linea;
  while (std::getline(f, linea)) {
    // "[fecha hora] NIVEL mensaje": el nivel ocupa cinco caracteres.
    std::size_t p = linea.find("] ");
    if (linea.empty() || linea[0] != '[' || p == std::string::npos || linea.size() < p + 8)
      continue;
    std::string_view nivel = std::string_view(linea).substr(p + 2, 5);
    std::string_view mensaje = std::string_view(linea).substr(p + 8);
    if (nivel == "INFO ") {
      if (mensaje.starts_with("Iniciando exportación de ")) {
        fase = Pacientes;
      } else if (fase == Pacientes && mensaje.starts_with("[") &&
                 mensaje.find("] ") != std::string_view::npos) {
        ++b.pacientes;
      } else if (fase == Pacientes && !mensaje.starts_with("Generado: ") &&
                 !mensaje.starts_with("Carpeta \"")) {
        fase = Despues;
      }
    } else if (nivel == "SQL  ") {
      Sentencia s;
      if (!separar(mensaje, s, error)) return false;
      s.dePacientes = fase == Pacientes;
      b.sentencias.push_back(std::move(s));
    }
  }
  return true;
}

struct Medida {
  double total = 0;
  double pacientes = 0;
  std::size_t filas = 0;
  // De la fase de pacientes, por texto de sentencia: veces, segundos y filas.
  std::map<std::string, std::tuple<std::size_t, double, std::size_t>> porTexto;
};

Medida repetir(ConexionDB& db, const std::vector<Sentencia>& sentencias) {
  Medida m;
  for (const Sentencia& s : sentencias) {
    auto t0 = Reloj::now();
    ResultadoConsulta rc = ejecutarQuery(db, s.texto, s.args);
    double seg = std::chrono::duration<double>(Reloj::now() - t0).count();
    m.total += seg;
    if (s.dePacientes) {
      m.pacientes += seg;
      auto& [veces, segundos, filas] = m.porTexto[s.texto];
      ++veces;
      segundos += seg;
      filas += rc.rows.size();
    }
    m.filas += rc.rows.size();
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: %s <base> <bitácora> [--repeticiones N]\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  int repeticiones = 1;
  if (argc == 5 && std::string_view(argv[3]) == "--repeticiones")
    repeticiones = std::max(1, std::atoi(argv[4]));
  Bitacora b;
  std::string error;
  if (!leerBitacora(argv[2], b, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::size_t dePacientes = static_cast<std::size_t>(std::count_if(
      b.sentencias.begin(), b.sentencias.end(), [](const Sentencia& s) { return s.dePacientes; }));
  if (b.sentencias.empty() || b.pacientes == 0 || dePacientes == 0) {
    std::fprintf(stderr, "%s: sin sentencias de pacientes en la bitácora\n", argv[2]);
    return 1;
  }
  ConexionDB db = conectarBench(base);
  ResultadoConsulta sw =
      ejecutarQuery(db, "SELECT @@optimizer_switch LIKE '%split_materialized=on%'");
  const bool split = !sw.rows.empty() && sw.rows[0].texto(0) == "1";

  Medida mejor;
  for (int i = 0; i < repeticiones; ++i) {
    Medida m = repetir(db, b.sentencias);
    if (i == 0 || m.pacientes < mejor.pacientes) mejor = m;
  }
  std::printf(
      "piso: base=%s split_materialized=%s sentencias=%zu sentencias_pacientes=%zu pacientes=%zu "
      "filas=%zu total_s=%.3f pacientes_s=%.3f ms_paciente=%.3f\n",
      base.c_str(), split ? "on" : "off", b.sentencias.size(), dePacientes, b.pacientes,
      mejor.filas, mejor.total, mejor.pacientes,
      1000 * mejor.pacientes / static_cast<double>(b.pacientes));
  // Dónde va el tiempo de la fase: las sentencias de más segundos, por su comienzo.
  std::vector<std::pair<double, std::string>> caras;
  for (const auto& [texto, medida] : mejor.porTexto) {
    const auto& [veces, segundos, filas] = medida;
    std::string desde =
        texto.substr(texto.find(" FROM ") == std::string::npos ? 0 : texto.find(" FROM ") + 1, 60);
    caras.emplace_back(
        segundos, std::to_string(veces) + " veces, " + std::to_string(filas) + " filas: " + desde);
  }
  std::sort(caras.rbegin(), caras.rend());
  for (std::size_t i = 0; i < caras.size() && i < 12; ++i)
    std::printf("  %.3f s  %s\n", caras[i].first, caras[i].second.c_str());
  return 0;
}

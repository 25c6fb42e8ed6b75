// Benchmark del archivo cifrado: empaqueta una carpeta de muestra de unos 500 MB (cientos de PDF y
// algunos binarios grandes) con generarZIP (1 y 2 hilos) y con 7-Zip
// (7zz a -tzip -mem=AES256 -mx=5 -mmt=1); imprime los tiempos, su razón y la memoria pico.
// Uso: zip_bench [--mb N] [--repeticiones N] [--verificar]
// Cada medición corre en un proceso propio (este mismo programa con --empaquetar), para que la
// memoria pico sea solo la del empaquetado.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "zip/generar_zip.h"

namespace fs = std::filesystem;

namespace {

// ASCII: 7-Zip no acepta contraseñas con otros caracteres al crear ZIP con AES (E_INVALIDARG).
const char* kPassword = "contrasena de prueba";

// Generador rápido y determinista (xorshift64*).
struct Azar {
  std::uint64_t s;
  explicit Azar(std::uint64_t semilla) : s(semilla * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t operator()() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545F4914F6CDD1Dull;
  }
  void llenar(std::string& buf, std::size_t n) {
    std::size_t base = buf.size();
    buf.resize(base + n);
    for (std::size_t i = 0; i < n; i += 8) {
      std::uint64_t v = (*this)();
      std::memcpy(&buf[base + i], &v, std::min<std::size_t>(8, n - i));
    }
  }
};

std::string textoReporte(Azar& az, std::size_t n) {
  static const char* palabras[] = {
      "Paciente", "consulta", "diagnóstico", "tratamiento", "presión", "arterial",
      "glucosa",  "receta",   "control",     "evolución",   "alergia", "Dr.",
      "Pérez",    "García",   "Hernández",   "mg",          "cada",    "horas"};
  std::string s;
  s.reserve(n + 100);
  while (s.size() < n) {
    s += "BT /F1 10 Tf 56.7 ";
    s += std::to_string(700 - az() % 650);
    s += " Td (";
    int k = 4 + static_cast<int>(az() % 10);
    for (int i = 0; i < k; i++) {
      s += palabras[az() % 18];
      s += ' ';
    }
    s += std::to_string(az() % 100000);
    s += ") Tj ET\n";
  }
  s.resize(n);
  return s;
}

// Un PDF parecido a los reportes: objetos de texto, flujos Flate y una fuente incrustada.
std::string pdfDeMuestra(Azar& az, std::size_t tamano) {
  std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  int obj = 1;
  while (pdf.size() < tamano) {
    std::string contenido = textoReporte(az, 20000 + az() % 40000);
    uLongf largo = compressBound(contenido.size());
    std::string flate(largo, '\0');
    compress2(reinterpret_cast<Bytef*>(flate.data()), &largo,
              reinterpret_cast<const Bytef*>(contenido.data()), contenido.size(), 1);
    flate.resize(largo);
    pdf += std::to_string(obj++) + " 0 obj\n<< /Length " + std::to_string(flate.size()) +
           " /Filter /FlateDecode >>\nstream\n" + flate + "\nendstream\nendobj\n";
    int pagina = obj++;
    pdf += std::to_string(pagina) +
           " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
           std::to_string(pagina - 1) + " 0 R /Resources << /Font << /F1 5 0 R >> >> >>\nendobj\n";
    if (az() % 4 == 0) {  // subconjunto de fuente o imagen: incompresible
      std::string fuente;
      az.llenar(fuente, 8000 + az() % 30000);
      pdf += std::to_string(obj++) + " 0 obj\n<< /Length " + std::to_string(fuente.size()) +
             " /Filter /FlateDecode >>\nstream\n" + fuente + "\nendstream\nendobj\n";
    }
  }
  pdf += "xref\n0 " + std::to_string(obj) + "\n";
  for (int i = 0; i < obj; i++) pdf += "0000000000 65535 f \n";
  pdf += "trailer\n<< /Size " + std::to_string(obj) + " /Root 1 0 R >>\nstartxref\n0\n%%EOF\n";
  return pdf;
}

void escribir(const fs::path& ruta, const std::string& datos) {
  fs::create_directories(ruta.parent_path());
  std::ofstream f(ruta, std::ios::binary);
  f.write(datos.data(), static_cast<std::streamsize>(datos.size()));
}

// Binario grande escrito por trozos: tipo 0 incompresible, 1 texto tipo respaldo SQL, 2 mezcla.
void binarioGrande(const fs::path& ruta, std::uint64_t tamano, int tipo, Azar& az) {
  fs::create_directories(ruta.parent_path());
  std::ofstream f(ruta, std::ios::binary);
  std::uint64_t escrito = 0;
  while (escrito < tamano) {
    std::string trozo;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, tamano - escrito));
    if (tipo == 0 || (tipo == 2 && az() % 3 != 0)) {
      az.llenar(trozo, n);
    } else if (tipo == 2) {
      trozo.assign(n, '\0');
      for (std::size_t i = 0; i < n; i += 4096) trozo[i] = static_cast<char>(az());
    } else {
      while (trozo.size() < n) {
        trozo += "INSERT INTO `expedientes` VALUES (" + std::to_string(az() % 1000000) + ",'" +
                 std::to_string(az() % 100000) + "','2023-" + std::to_string(1 + az() % 12) + "-" +
                 std::to_string(1 + az() % 28) +
                 "','Consulta de control, evolución favorable',NULL," +
                 std::to_string(az() % 1000) + ".50);\n";
      }
      trozo.resize(n);
    }
    f.write(trozo.data(), static_cast<std::streamsize>(trozo.size()));
    escrito += n;
  }
}

// Carpeta de muestra: exportaciones/bench (reportes PDF por paciente) y cliente (PDF subidos y
// binarios grandes). Devuelve el total de bytes.
std::uint64_t generarMuestra(std::uint64_t totalMB) {
  Azar az(42);
  std::uint64_t total = 0;
  const std::uint64_t objetivo = totalMB << 20;
  const std::uint64_t enPdf = objetivo * 2 / 5;  // ~40 % en unos cientos de PDF
  int paciente = 1000;
  while (total < enPdf) {
    std::string dir =
        "exportaciones/bench/" + std::to_string(paciente) + " Paciente " + std::to_string(paciente);
    for (const char* tipo : {" - Expediente.pdf", " - Caja.pdf"}) {
      std::string pdf = pdfDeMuestra(az, 100000 + az() % 1400000);
      total += pdf.size();
      escribir(dir + "/" + std::to_string(paciente) + tipo, pdf);
    }
    paciente++;
  }
  for (const char* r :
       {"Clinica.pdf", "Medicos.pdf", "Pacientes.pdf", "Agenda/CitasAgendadas.pdf"}) {
    std::string pdf = pdfDeMuestra(az, 300000);
    total += pdf.size();
    escribir(std::string("exportaciones/bench/") + r, pdf);
  }
  std::uint64_t resto = objetivo > total ? objetivo - total : 0;
  const std::uint64_t partes[] = {resto * 45 / 100, resto * 30 / 100,
                                  resto - resto * 45 / 100 - resto * 30 / 100};
  const char* nombres[] = {"cliente/estudios/tomografia.bin", "cliente/respaldos/respaldo.sql",
                           "cliente/estudios/ultrasonido.dcm"};
  for (int i = 0; i < 3; i++) {
    binarioGrande(nombres[i], partes[i], i, az);
    total += partes[i];
  }
  return total;
}

struct Medida {
  double segundos = 0;
  double cpu = 0;
  long picoKB = 0;
  int codigo = -1;
  std::string salida;
};

double ahora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ejecuta un programa, mide su tiempo, su CPU y su memoria pico (ru_maxrss, KB).
Medida medir(const std::vector<std::string>& args) {
  Medida m;
  int tubo[2];
  if (pipe(tubo) != 0) return m;
  double t0 = ahora();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(tubo[1], 1);
    int nulo = open("/dev/null", O_WRONLY);
    dup2(nulo, 2);
    close(tubo[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(tubo[1]);
  char buf[4096];
  ssize_t k;
  while ((k = read(tubo[0], buf, sizeof buf)) > 0)
    m.salida.append(buf, static_cast<std::size_t>(k));
  close(tubo[0]);
  int st = 0;
  struct rusage ru {};
  wait4(pid, &st, 0, &ru);
  m.segundos = ahora() - t0;
  m.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  m.picoKB = ru.ru_maxrss;
  m.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return m;
}

// Mejor de n ejecuciones (por tiempo de reloj).
Medida mejorDe(int n, const std::vector<std::string>& args, const std::string& borrar) {
  Medida mejor;
  for (int i = 0; i < n; i++) {
    fs::remove(borrar);
    Medida m = medir(args);
    if (m.codigo != 0) return m;
    if (i == 0 || m.segundos < mejor.segundos) mejor = m;
  }
  return mejor;
}

// Modo hijo: empaqueta y sale.
int empaquetar(int hilos) {
  Estado e = generarZIP("exportaciones/bench", "bench", "cliente", kPassword, hilos);
  if (!e) {
    std::fprintf(stderr, "%s\n", e.mensaje().c_str());
    return 1;
  }
  return 0;
}

std::string ejecutable() {
  return fs::read_symlink("/proc/self/exe").string();
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mb = 500;
  int repeticiones = 1;
  bool verificar = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--empaquetar" && i + 1 < argc) return empaquetar(std::atoi(argv[i + 1]));
    if (a == "--mb" && i + 1 < argc)
      mb = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--repeticiones" && i + 1 < argc)
      repeticiones = std::max(1, std::atoi(argv[++i]));
    else if (a == "--verificar")
      verificar = true;
    else if (a == "--nada")
      return 0;
  }
  const std::string yo = ejecutable();
  std::string plantilla = (fs::temp_directory_path() / "zip-bench-XXXXXX").string();
  if (!mkdtemp(plantilla.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = plantilla;
  fs::current_path(dir);
  double t0 = ahora();
  std::uint64_t total = generarMuestra(mb);
  std::size_t archivos = 0;
  for (auto& e : fs::recursive_directory_iterator(".")) archivos += e.is_regular_file();
  std::printf("muestra: %zu archivos, %.1f MB en %s (generada en %.1f s)\n", archivos,
              static_cast<double>(total) / 1048576.0, dir.c_str(), ahora() - t0);
  std::fflush(stdout);

  int rc = 0;
  Medida base = medir({yo, "--nada"});
  Medida uno = mejorDe(repeticiones, {yo, "--empaquetar", "1"}, "exportaciones/bench.zip");
  std::uint64_t tamUno =
      fs::exists("exportaciones/bench.zip") ? fs::file_size("exportaciones/bench.zip") : 0;
  if (verificar && uno.codigo == 0) {
    Medida t = medir({"7zz", "t", std::string("-p") + kPassword, "exportaciones/bench.zip"});
    std::printf("7zz t (1 hilo): %s\n", t.codigo == 0 ? "Everything is Ok" : "FALLÓ");
    if (t.codigo != 0) rc = 1;
  }
  Medida dos = mejorDe(repeticiones, {yo, "--empaquetar", "2"}, "exportaciones/bench.zip");
  std::uint64_t tamDos =
      fs::exists("exportaciones/bench.zip") ? fs::file_size("exportaciones/bench.zip") : 0;
  if (verificar && dos.codigo == 0) {
    Medida t = medir({"7zz", "t", std::string("-p") + kPassword, "exportaciones/bench.zip"});
    std::printf("7zz t (2 hilos): %s\n", t.codigo == 0 ? "Everything is Ok" : "FALLÓ");
    if (t.codigo != 0) rc = 1;
  }
  fs::remove("exportaciones/bench.zip");
  Medida siete =
      mejorDe(repeticiones,
              {"7zz", "a", "-tzip", "-mem=AES256", "-mx=5", "-mmt=1", std::string("-p") + kPassword,
               "siete.zip", "exportaciones/bench", "cliente"},
              "siete.zip");
  std::uint64_t tamSiete = fs::exists("siete.zip") ? fs::file_size("siete.zip") : 0;

  if (uno.codigo != 0 || dos.codigo != 0 || siete.codigo != 0) {
    std::printf("falló una medición: nuestro(1)=%d nuestro(2)=%d 7zz=%d\n", uno.codigo, dos.codigo,
                siete.codigo);
    rc = 1;
  } else {
    auto mbs = [&](const Medida& m) { return static_cast<double>(total) / 1048576.0 / m.segundos; };
    std::printf("%-28s %9s %9s %9s %12s %11s\n", "", "reloj s", "CPU s", "MB/s", "archivo MB",
                "pico MB");
    auto fila = [&](const char* nombre, const Medida& m, std::uint64_t tam) {
      std::printf("%-28s %9.2f %9.2f %9.1f %12.1f %11.1f\n", nombre, m.segundos, m.cpu, mbs(m),
                  static_cast<double>(tam) / 1048576.0, static_cast<double>(m.picoKB) / 1024.0);
    };
    fila("generarZIP, 1 hilo", uno, tamUno);
    fila("generarZIP, 2 hilos", dos, tamDos);
    fila("7zz -mx=5 -mmt=1", siete, tamSiete);
    std::printf("razón 7zz / nuestro (1 hilo):  %.2f  (>1: el nuestro es más rápido)\n",
                siete.segundos / uno.segundos);
    std::printf("razón 7zz / nuestro (2 hilos): %.2f\n", siete.segundos / dos.segundos);
    std::printf(
        "memoria pico del proceso que empaqueta: %.1f MB con 1 hilo, %.1f MB con 2 hilos "
        "(el mismo programa sin empaquetar: %.1f MB)\n",
        static_cast<double>(uno.picoKB) / 1024.0, static_cast<double>(dos.picoKB) / 1024.0,
        static_cast<double>(base.picoKB) / 1024.0);
  }
  fs::current_path("/");
  fs::remove_all(dir);
  return rc;
}

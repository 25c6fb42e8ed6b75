// Benchmark del archivo cifrado: empaqueta con generarZIP (1 y 2 hilos, con y sin la vía rápida
// de los datos ya comprimidos) y con 7-Zip (7zz a -tzip -mem=AES256 -mx=5 -mmt=1) tres carpetas de
// muestra: una mezcla de unos 500 MB (cientos de PDF y algunos binarios grandes), una incompresible
// (fotos, documentos ya desinflados) y una compresible (textos y respaldos SQL); imprime tiempos,
// MB/s, tamaños, su diferencia en por ciento y la memoria pico.
// Uso: zip_bench [--mb N] [--mb-caso N] [--repeticiones N] [--verificar]
//   --mb: MB de la mezcla (500); --mb-caso: MB de la carpeta incompresible y de la compresible
//   (200).
// Cada medición corre en un proceso propio (este mismo programa con --archivar), para que la
// memoria pico sea solo la del empaquetado.
// Modos de un solo empaquetado:
//   zip_bench --archivar <carpetaRegistros> <nombreDb> [<carpetaClientes>] [--hilos N]
//             [--sin-via-rapida] [--sin-contador]
//     escribe exportaciones/<nombreDb>.zip en la carpeta actual como la exportación (hilos por
//     omisión: los de generarZIP; con el contador de bytes leídos de la línea de avance, salvo
//     --sin-contador) e imprime una línea:
//     archivar segundos=S bytes_archivo=N bytes_entrada=N pico_rss_kb=N hilos=N via_rapida=0|1
//              bytes_leidos=N
//   zip_bench --verificar-archivo <archivo> [--hilos N]
//     revisa el archivo como la acción verificar (hilos por omisión: los de generarZIP) e imprime:
//     verificar segundos=S entradas=N valido=0|1 pico_rss_kb=N hilos=N
//   zip_bench --armar-muchas <archivo> <entradas> [--lineas-de-mas N]
//     escribe un archivo como el de una clínica de entradas/2 pacientes (dos reportes pequeños con
//     nombre acentuado por paciente, una sola derivación de claves) con su SHA256SUMS.txt, más N
//     líneas de entradas que no están; imprime:
//     armar entradas=N lineas_de_mas=N bytes=N segundos=S
//   zip_bench --empaquetar N: la mezcla de la carpeta actual con N hilos, sin imprimir nada.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/formato/lista_sumas.h"
#include "zip/generar_zip.h"
#include "zip/lectura/verificacion_zip.h"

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

// Datos ya desinflados como los de un DOCX o un PNG: texto de reporte comprimido con zlib.
std::string desinflado(Azar& az, std::size_t tamano) {
  std::string salida;
  while (salida.size() < tamano) {
    std::string texto = textoReporte(az, 1 << 20);
    uLongf largo = compressBound(texto.size());
    std::string flate(largo, '\0');
    compress2(reinterpret_cast<Bytef*>(flate.data()), &largo,
              reinterpret_cast<const Bytef*>(texto.data()), texto.size(), 6);
    salida.append(flate, 0, largo);
  }
  salida.resize(tamano);
  return salida;
}

// Carpeta incompresible en dir: fotos (bytes al azar) de 200 KB a 5 MB, miniaturas de 5 a 60 KB y
// documentos ya desinflados de 50 KB a 2 MB. Devuelve el total de bytes.
std::uint64_t generarIncompresible(const std::string& dir, std::uint64_t totalMB) {
  Azar az(7);
  std::uint64_t total = 0;
  const std::uint64_t objetivo = totalMB << 20;
  for (int i = 0; total < objetivo; i++) {
    std::string datos;
    std::string nombre;
    switch (i % 3) {
      case 0:
        az.llenar(datos, 200000 + az() % 4800000);
        nombre = "fotos/" + std::to_string(i) + ".jpg";
        break;
      case 1:
        az.llenar(datos, 5000 + az() % 55000);
        nombre = "miniaturas/" + std::to_string(i) + ".png";
        break;
      default:
        datos = desinflado(az, 50000 + az() % 1950000);
        nombre = "documentos/" + std::to_string(i) + ".docx";
    }
    total += datos.size();
    escribir(dir + "/" + nombre, datos);
  }
  return total;
}

// Carpeta compresible en dir: contenidos de reporte sin comprimir de 20 KB a 2 MB y respaldos SQL
// de 10 MB. Devuelve el total de bytes.
std::uint64_t generarCompresible(const std::string& dir, std::uint64_t totalMB) {
  Azar az(9);
  std::uint64_t total = 0;
  const std::uint64_t objetivo = totalMB << 20;
  for (int i = 0; total < objetivo; i++) {
    if (i % 20 == 19) {
      std::uint64_t n = std::min<std::uint64_t>(10 << 20, objetivo - total + 1);
      binarioGrande(dir + "/respaldos/" + std::to_string(i) + ".sql", n, 1, az);
      total += n;
    } else {
      std::string texto = textoReporte(az, 20000 + az() % 2000000);
      total += texto.size();
      escribir(dir + "/reportes/" + std::to_string(i) + ".txt", texto);
    }
  }
  return total;
}

// Archivos regulares y sus bytes bajo una carpeta (siguiendo enlaces, como el recorrido).
std::pair<std::size_t, std::uint64_t> contarCarpeta(const std::string& dir) {
  std::size_t archivos = 0;
  std::uint64_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      archivos++;
      bytes += e.file_size();
    }
  }
  return {archivos, bytes};
}

struct Medida {
  double segundos = 0;
  double cpu = 0;
  long picoKB = 0;
  int codigo = -1;
  std::string salida;
  std::uint64_t bytesArchivo = 0;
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

// Valores clave=valor de la línea de --archivar.
std::map<std::string, std::string> camposArchivar(const std::string& linea) {
  std::map<std::string, std::string> campos;
  std::istringstream in(linea);
  std::string par;
  while (in >> par) {
    std::size_t igual = par.find('=');
    if (igual != std::string::npos) campos[par.substr(0, igual)] = par.substr(igual + 1);
  }
  return campos;
}

// Mejor de n ejecuciones (por tiempo de reloj; el de --archivar si lo imprime), con el tamaño del
// archivo que deja en archivo.
Medida mejorDe(int n, const std::vector<std::string>& args, const std::string& archivo) {
  Medida mejor;
  for (int i = 0; i < n; i++) {
    fs::remove(archivo);
    Medida m = medir(args);
    if (m.codigo != 0) return m;
    auto campos = camposArchivar(m.salida);
    if (campos.count("segundos")) m.segundos = std::stod(campos["segundos"]);
    m.bytesArchivo = fs::exists(archivo) ? fs::file_size(archivo) : 0;
    if (i == 0 || m.segundos < mejor.segundos) mejor = m;
  }
  return mejor;
}

// Modo hijo: empaqueta la mezcla y sale.
int empaquetar(int hilos) {
  Estado e =
      generarZIP(archivoDeExportacion("bench"),
                 carpetasDelArchivo("bench", "exportaciones/bench", "cliente"), kPassword, hilos);
  if (!e) {
    std::fprintf(stderr, "%s\n", e.mensaje().c_str());
    return 1;
  }
  return 0;
}

// Modo hijo: archiva las carpetas como la exportación e imprime la línea de la medición.
// args: <carpetaRegistros> <nombreDb> [<carpetaClientes>] [--hilos N] [--sin-via-rapida]
// [--sin-contador].
int archivar(const std::vector<std::string>& args) {
  std::vector<std::string> posicionales;
  int hilos = hilosZipPorOmision();
  bool viaRapida = true;
  bool conContador = true;
  for (std::size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--hilos" && i + 1 < args.size()) {
      hilos = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--sin-via-rapida") {
      viaRapida = false;
    } else if (args[i] == "--sin-contador") {
      conContador = false;
    } else {
      posicionales.push_back(args[i]);
    }
  }
  if (posicionales.size() < 2 || posicionales.size() > 3) {
    std::fprintf(stderr,
                 "uso: zip_bench --archivar <carpetaRegistros> <nombreDb> [<carpetaClientes>] "
                 "[--hilos N] [--sin-via-rapida] [--sin-contador]\n");
    return 2;
  }
  const std::string& registros = posicionales[0];
  const std::string& db = posicionales[1];
  const std::string clientes = posicionales.size() == 3 ? posicionales[2] : "";
  std::error_code ec;
  std::uint64_t entrada = contarCarpeta(registros).second;
  if (!clientes.empty()) entrada += contarCarpeta(clientes).second;
  fs::create_directories("exportaciones", ec);
  std::atomic<std::uint64_t> leidos{0};
  double t0 = ahora();
  Estado e = generarZIP(archivoDeExportacion(db), carpetasDelArchivo(db, registros, clientes),
                        kPassword, hilos, viaRapida, conContador ? &leidos : nullptr);
  double segundos = ahora() - t0;
  if (!e) {
    std::fprintf(stderr, "%s\n", e.mensaje().c_str());
    return 1;
  }
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "archivar segundos=%.3f bytes_archivo=%llu bytes_entrada=%llu pico_rss_kb=%ld hilos=%d "
      "via_rapida=%d bytes_leidos=%llu\n",
      segundos, static_cast<unsigned long long>(fs::file_size("exportaciones/" + db + ".zip", ec)),
      static_cast<unsigned long long>(entrada), ru.ru_maxrss, hilos, viaRapida ? 1 : 0,
      static_cast<unsigned long long>(leidos.load()));
  return 0;
}

// Modo hijo: revisa un archivo como verificar e imprime la línea de la medición.
// args: <archivo> [--hilos N].
int verificarArchivo(const std::vector<std::string>& args) {
  std::string archivo;
  int hilos = hilosZipPorOmision();
  for (std::size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--hilos" && i + 1 < args.size()) {
      hilos = std::max(1, std::atoi(args[++i].c_str()));
    } else if (archivo.empty()) {
      archivo = args[i];
    } else {
      archivo.clear();
      break;
    }
  }
  if (archivo.empty()) {
    std::fprintf(stderr, "uso: zip_bench --verificar-archivo <archivo> [--hilos N]\n");
    return 2;
  }
  double t0 = ahora();
  InformeVerificacion inf = verificarZip(archivo, archivo, kPassword, hilos);
  double segundos = ahora() - t0;
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("verificar segundos=%.3f entradas=%llu valido=%d pico_rss_kb=%ld hilos=%d\n",
              segundos, static_cast<unsigned long long>(inf.entradas), inf.valido() ? 1 : 0,
              ru.ru_maxrss, hilos);
  return inf.valido() ? 0 : 1;
}

// Modo: un archivo de muchas entradas pequeñas para medir verificar.
// args: <archivo> <entradas> [--lineas-de-mas N].
int armarMuchas(const std::vector<std::string>& args) {
  if (args.size() != 2 && !(args.size() == 4 && args[2] == "--lineas-de-mas")) {
    std::fprintf(stderr,
                 "uso: zip_bench --armar-muchas <archivo> <entradas> [--lineas-de-mas N]\n");
    return 2;
  }
  const std::string archivo = args[0];
  const std::uint64_t entradas = std::strtoull(args[1].c_str(), nullptr, 10);
  const std::uint64_t deMas = args.size() == 4 ? std::strtoull(args[3].c_str(), nullptr, 10) : 0;
  double t0 = ahora();
  int fd = open(archivo.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    std::perror(archivo.c_str());
    return 1;
  }
  Resultado<MaterialAes> m = nuevoMaterial(kPassword);
  EscritorZip w(fd, archivo);
  Estado e = m ? exito() : m.error();
  std::string lista;
  for (std::uint64_t i = 0; e && i < entradas; i++) {
    const std::uint64_t codigo = 10000 + i / 2;
    const std::string carpeta = "clinica_Registros/" + std::to_string(codigo) +
                                " - Paciente Núñez Pérez " + std::to_string(codigo) + "/";
    const std::string nombre =
        carpeta + std::to_string(codigo) + (i % 2 ? " - Caja.pdf" : " - Expediente.pdf");
    const std::string contenido = "reporte " + std::to_string(i) + " de " + nombre;
    e = w.crearEntrada(nombre, m.valor(), ModoEntrada::Deflate);
    if (e) e = w.escribir(contenido.data(), contenido.size());
    if (e) e = w.terminarEntrada();
    if (e) lista += lineaSuma(w.resumenEntrada(w.cuantasEntradas() - 1), nombre);
  }
  for (std::uint64_t i = 0; i < deMas; i++)
    lista += lineaSuma(ResumenBinario{},
                       "clinica_Archivos/falta " + std::to_string(i) + " - radiografía.jpg");
  if (e) e = w.crearEntrada(kNombreListaSumas, m.valor(), ModoEntrada::Deflate);
  if (e) e = w.escribir(lista.data(), lista.size());
  if (e) e = w.cerrar();
  close(fd);
  if (!e) {
    std::fprintf(stderr, "%s\n", e.mensaje().c_str());
    return 1;
  }
  std::error_code ec;
  std::printf("armar entradas=%llu lineas_de_mas=%llu bytes=%llu segundos=%.3f\n",
              static_cast<unsigned long long>(entradas), static_cast<unsigned long long>(deMas),
              static_cast<unsigned long long>(fs::file_size(archivo, ec)), ahora() - t0);
  return 0;
}

std::string ejecutable() {
  return fs::read_symlink("/proc/self/exe").string();
}

// Diferencia de tamaño de a frente a b, en por ciento.
double porCiento(std::uint64_t a, std::uint64_t b) {
  return b == 0
             ? 0
             : (static_cast<double>(a) - static_cast<double>(b)) * 100.0 / static_cast<double>(b);
}

// Un caso: nuestras cuatro variantes (1 y 2 hilos, con y sin vía rápida) y 7zz sobre las mismas
// carpetas; imprime su tabla. Devuelve 0 si todo salió bien.
int compararCaso(const std::string& titulo, const std::string& registros, const std::string& db,
                 const std::string& clientes, int repeticiones, bool verificar) {
  const std::string yo = ejecutable();
  auto [archivos, total] = contarCarpeta(registros);
  if (!clientes.empty()) {
    auto [a, b] = contarCarpeta(clientes);
    archivos += a;
    total += b;
  }
  const double mb = static_cast<double>(total) / 1048576.0;
  std::printf("\n== %s: %zu archivos, %.1f MB ==\n", titulo.c_str(), archivos, mb);
  std::fflush(stdout);
  const std::string zip = "exportaciones/" + db + ".zip";
  struct Variante {
    const char* nombre;
    int hilos;
    bool viaRapida;
    Medida m;
  };
  std::vector<Variante> variantes = {{"vía rápida, 1 hilo", 1, true, {}},
                                     {"sin vía rápida, 1 hilo", 1, false, {}},
                                     {"vía rápida, 2 hilos", 2, true, {}},
                                     {"sin vía rápida, 2 hilos", 2, false, {}}};
  int rc = 0;
  for (Variante& v : variantes) {
    std::vector<std::string> args = {yo, "--archivar", registros, db};
    if (!clientes.empty()) args.push_back(clientes);
    args.insert(args.end(), {"--hilos", std::to_string(v.hilos)});
    if (!v.viaRapida) args.push_back("--sin-via-rapida");
    v.m = mejorDe(repeticiones, args, zip);
    if (v.m.codigo != 0) {
      std::printf("falló %s (estado %d)\n", v.nombre, v.m.codigo);
      rc = 1;
    } else if (verificar) {
      Medida t = medir({"7zz", "t", std::string("-p") + kPassword, zip});
      std::printf("7zz t (%s): %s\n", v.nombre, t.codigo == 0 ? "Everything is Ok" : "FALLÓ");
      if (t.codigo != 0) rc = 1;
    }
  }
  fs::remove(zip);
  std::vector<std::string> siete = {"7zz",
                                    "a",
                                    "-tzip",
                                    "-mem=AES256",
                                    "-mx=5",
                                    "-mmt=1",
                                    std::string("-p") + kPassword,
                                    "siete.zip",
                                    registros};
  if (!clientes.empty()) siete.push_back(clientes);
  Medida m7 = mejorDe(repeticiones, siete, "siete.zip");
  fs::remove("siete.zip");
  if (m7.codigo != 0) {
    std::printf("falló 7zz (estado %d)\n", m7.codigo);
    rc = 1;
  }
  if (rc != 0) return rc;

  std::printf("%-28s %9s %9s %9s %12s %11s\n", "", "reloj s", "CPU s", "MB/s", "archivo MB",
              "pico MB");
  auto fila = [&](const char* nombre, const Medida& m) {
    std::printf("%-28s %9.2f %9.2f %9.1f %12.2f %11.1f\n", nombre, m.segundos, m.cpu,
                mb / m.segundos, static_cast<double>(m.bytesArchivo) / 1048576.0,
                static_cast<double>(m.picoKB) / 1024.0);
  };
  for (const Variante& v : variantes) fila(v.nombre, v.m);
  fila("7zz -mx=5 -mmt=1", m7);
  for (int i = 0; i < 4; i += 2) {
    const Medida& con = variantes[i].m;
    const Medida& sin = variantes[i + 1].m;
    std::printf(
        "%d %s: tamaño con vía rápida %+.3f %% contra sin ella, %+.3f %% contra 7zz; "
        "%.2f veces la velocidad sin ella, %.2f veces la de 7zz\n",
        variantes[i].hilos, variantes[i].hilos == 1 ? "hilo" : "hilos",
        porCiento(con.bytesArchivo, sin.bytesArchivo), porCiento(con.bytesArchivo, m7.bytesArchivo),
        sin.segundos / con.segundos, m7.segundos / con.segundos);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mb = 500;
  std::uint64_t mbCaso = 200;
  int repeticiones = 1;
  bool verificar = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--empaquetar" && i + 1 < argc) return empaquetar(std::atoi(argv[i + 1]));
    if (a == "--archivar") return archivar(std::vector<std::string>(argv + i + 1, argv + argc));
    if (a == "--verificar-archivo")
      return verificarArchivo(std::vector<std::string>(argv + i + 1, argv + argc));
    if (a == "--armar-muchas")
      return armarMuchas(std::vector<std::string>(argv + i + 1, argv + argc));
    if (a == "--mb" && i + 1 < argc)
      mb = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--mb-caso" && i + 1 < argc)
      mbCaso = std::strtoull(argv[++i], nullptr, 10);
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
  generarMuestra(mb);
  generarIncompresible("incompresible", mbCaso);
  generarCompresible("compresible", mbCaso);
  std::printf("muestras generadas en %s en %.1f s\n", dir.c_str(), ahora() - t0);
  Medida base = medir({yo, "--nada"});
  std::printf("memoria pico del mismo programa sin empaquetar: %.1f MB\n",
              static_cast<double>(base.picoKB) / 1024.0);

  int rc = 0;
  rc |= compararCaso("mezcla: reportes PDF y binarios del cliente", "exportaciones/bench", "bench",
                     "cliente", repeticiones, verificar);
  rc |= compararCaso("incompresible: fotos y documentos ya desinflados", "incompresible",
                     "incompresible", "", repeticiones, verificar);
  rc |= compararCaso("compresible: textos y respaldos SQL", "compresible", "compresible", "",
                     repeticiones, verificar);
  fs::current_path("/");
  fs::remove_all(dir);
  return rc;
}

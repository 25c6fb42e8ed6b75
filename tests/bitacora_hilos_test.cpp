// Bitácora: formato de líneas, SQL en una línea, truncado, hilos y caída al error estándar.
#include "run/bitacora.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ayuda/patron.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"
#include "util/tiempo.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> r;
  std::stringstream ss(texto);
  std::string l;
  while (std::getline(ss, l)) r.push_back(l);
  return r;
}

const std::string kMarca = "[####-##-## ##:##:##] ";

// Exportación en dir que termina en error: config.json no es JSON válido.
SalidaProceso exportarConError(const CarpetaTemporal& dir) {
  escribirArchivo(dir.en("config.json"), "{");
  return ejecutarExportador(
      {"-accion", "exportar", "-db", "d", "-modulos", "general", "-password", "p"}, dir.ruta());
}

}  // namespace

TEST(Bitacora, LineasConNivelDeCincoCaracteresYSqlColapsado) {
  CarpetaTemporal dir;
  std::string ruta = dir.en("exportacion.log");
  escribirArchivo(ruta, "contenido de la corrida anterior\n");
  iniciarLog(ruta);
  logInfo("Exportando clínica");
  logSQL("  SELECT a,\n\t\tb  FROM  T\r\n WHERE x = ?  \n", {"123"});
  logSQL("SELECT 1", {});
  logSQL("SELECT ? , ?", {"3", "5", "3", "5"});
  logError("falló\n");
  cerrarLog();
  logInfo("después de cerrar");  // no se escribe

  auto ls = lineas(leerArchivo(ruta));
  ASSERT_EQ(ls.size(), 5u);
  const std::vector<std::string> esperado = {
      "INFO  Exportando clínica",
      "SQL   SELECT a, b FROM T WHERE x = ? -- args: [123]",
      "SQL   SELECT 1",
      "SQL   SELECT ? , ? -- args: [3 5 3 5]",
      "ERROR falló",
  };
  for (std::size_t i = 0; i < ls.size(); i++)
    EXPECT_TRUE(coincide(ls[i], kMarca + esperado[i])) << ls[i];
}

TEST(Bitacora, ColapsarEspacios) {
  EXPECT_EQ(colapsarEspacios(" \t\n"), "");
  EXPECT_EQ(colapsarEspacios("a\r\n\r\nb\t c "), "a b c");
}

TEST(Bitacora, HilosNoMezclanLineas) {
  CarpetaTemporal dir;
  std::string ruta = dir.en("exportacion.log");
  iniciarLog(ruta);
  auto escribir = [](char c) {
    for (int i = 0; i < 500; i++) logInfo(std::string(300, c));
  };
  std::thread a(escribir, 'a'), b(escribir, 'b');
  a.join();
  b.join();
  cerrarLog();
  auto ls = lineas(leerArchivo(ruta));
  ASSERT_EQ(ls.size(), 1000u);
  for (const auto& l : ls)
    ASSERT_TRUE(coincide(l, kMarca + "INFO  " + std::string(300, 'a')) ||
                coincide(l, kMarca + "INFO  " + std::string(300, 'b')))
        << l;
}

TEST(Bitacora, OtroHiloEscribeMientrasSeAbreLaBitacora) {
  CarpetaTemporal dir;
  std::string ruta = dir.en("exportacion.log");
  // El hilo ya escribe cuando la bitácora se abre (en la exportación, el vigilante de memoria).
  std::atomic<bool> fin{false};
  std::thread escritor([&] {
    while (!fin) logInfo("de fondo");
  });
  iniciarLog(ruta);
  const bool escribio = esperarHasta([&] { return !leerArchivo(ruta).empty(); });
  fin = true;
  escritor.join();
  cerrarLog();
  ASSERT_TRUE(escribio);
  auto ls = lineas(leerArchivo(ruta));
  ASSERT_FALSE(ls.empty());
  for (const auto& l : ls) ASSERT_TRUE(coincide(l, kMarca + "INFO  de fondo")) << l;
}

// Las líneas que un hilo retiene no se escriben hasta que se piden, en su orden; las de otro hilo
// siguen directo, y la línea final de error nunca se retiene.
TEST(Bitacora, LineasRetenidasEsperanSinFrenarAOtroHiloYLaFinalDeErrorNo) {
  CarpetaTemporal dir;
  std::string ruta = dir.en("exportacion.log");
  iniciarLog(ruta);
  LineasRetenidas retenidas;
  retenerLineas(&retenidas);
  logInfo("[1/1] 7 - Ana");
  logSQL("SELECT  a\n FROM T WHERE x = ?", {"7"});
  std::thread([] { logInfo("de otro hilo"); }).join();
  EXPECT_EQ(lineas(leerArchivo(ruta)).size(), 1u);
  ASSERT_EQ(retenidas.size(), 2u);
  escribirRetenidas(retenidas);  // también mientras este hilo sigue reteniendo
  logInfo("retenida de nuevo");
  logErrorFinal("fin");
  retenerLineas(nullptr);
  logInfo("tras la final");
  cerrarLog();

  auto ls = lineas(leerArchivo(ruta));
  const std::vector<std::string> esperado = {"INFO  de otro hilo", "INFO  [1/1] 7 - Ana",
                                             "SQL   SELECT a FROM T WHERE x = ? -- args: [7]",
                                             "ERROR fin"};
  ASSERT_EQ(ls.size(), esperado.size()) << leerArchivo(ruta);
  for (std::size_t i = 0; i < ls.size(); i++)
    EXPECT_TRUE(coincide(ls[i], kMarca + esperado[i])) << ls[i];
  EXPECT_EQ(retenidas.size(), 3u);  // la que siguió retenida no se escribió
}

// Las retenidas salen con el mismo texto que escritas una a una (también un mensaje vacío o que
// ya termina en salto de línea) y juntas: la línea de otro hilo no cae entre ellas.
TEST(Bitacora, RetenidasSalenIgualesYJuntasAunqueOtroHiloEscriba) {
  const LineasRetenidas casos = {{"INFO ", "[3/9] 12 - Ana"},
                                 {"SQL  ", "SELECT a FROM T WHERE x = ? -- args: [12]"},
                                 {"INFO ", ""},
                                 {"ERROR", "con salto\n"},
                                 {"INFO ", std::string(5000, 'z')}};
  CarpetaTemporal dir;
  const std::string directa = dir.en("directa.log"), retenida = dir.en("retenida.log");
  iniciarLog(directa);
  for (const LineaRetenida& l : casos) escribirLog(l.nivel, l.mensaje);
  cerrarLog();

  iniciarLog(retenida);
  LineasRetenidas lote;
  for (int i = 0; i < 40; ++i) lote.insert(lote.end(), casos.begin(), casos.end());
  std::atomic<bool> fin{false};
  std::thread otro([&] {
    while (!fin) logInfo("de otro hilo");
  });
  ASSERT_TRUE(esperarHasta([&] { return !leerArchivo(retenida).empty(); }));
  for (int i = 0; i < 20; ++i) escribirRetenidas(lote);
  fin = true;
  otro.join();
  cerrarLog();

  const auto esperadas = lineas(leerArchivo(directa));
  ASSERT_EQ(esperadas.size(), casos.size());
  const auto ls = lineas(leerArchivo(retenida));
  std::size_t lotes = 0;
  for (std::size_t i = 0; i < ls.size();) {
    if (coincide(ls[i], kMarca + "INFO  de otro hilo")) {
      ++i;
      continue;
    }
    // Un lote entero, sin líneas de otro hilo, con el texto de las directas salvo la fecha.
    ASSERT_LE(i + lote.size(), ls.size());
    for (std::size_t j = 0; j < lote.size(); ++j) {
      const std::string& e = esperadas[j % casos.size()];
      ASSERT_EQ(ls[i + j].substr(kMarca.size()), e.substr(kMarca.size())) << "línea " << i + j;
    }
    i += lote.size();
    ++lotes;
  }
  EXPECT_EQ(lotes, 20u);
}

// Con el disco lleno una escritura queda cortada donde sea (aquí, el tope de tamaño de archivo de
// un proceso hijo); lo que se escriba después, la línea final de error, empieza en su propia
// línea. Un corte justo al final de una línea no agrega una línea vacía.
TEST(Bitacora, TrasUnaEscrituraCortadaLaLineaFinalDeErrorEmpiezaEnLineaPropia) {
  const LineasRetenidas lote = {{"INFO ", "[1/2] 7 - Ana Núñez"},
                                {"SQL  ", "SELECT a FROM T WHERE x = ? -- args: [7]"},
                                {"INFO ", "[2/2] 8 - José"}};
  // El texto del lote con '#' en lugar de cada dígito de la fecha: mide lo mismo que el escrito.
  std::string patronLote;
  for (const LineaRetenida& l : lote) patronLote += kMarca + l.nivel + " " + l.mensaje + "\n";
  const std::size_t primera = patronLote.find('\n') + 1;
  const std::size_t enie = patronLote.find("ñ");
  struct Caso {
    const char* nombre;
    std::size_t tope;  // bytes que caben en el archivo
    bool lineaSuelta;  // la escritura cortada es la de una sola línea (logInfo)
  } casos[] = {
      {"nada escrito", 0, false},
      {"dentro de la fecha", 5, false},
      {"a mitad de la primera línea", primera - 10, false},
      {"justo tras la primera línea", primera, false},
      {"entre los bytes de una ñ", enie + 1, false},
      {"sin el último salto", patronLote.size() - 1, false},
      {"sin corte", patronLote.size(), false},
      {"una línea suelta", 12, true},
  };
  for (const Caso& c : casos) {
    CarpetaTemporal dir;
    const std::string ruta = dir.en("exportacion.log");
    const std::string fallo = enProcesoHijo([&] {
      iniciarLog(ruta);
      signal(SIGXFSZ, SIG_IGN);  // pasar el tope da EFBIG, como ENOSPC con el disco lleno
      rlimit tope{};
      if (getrlimit(RLIMIT_FSIZE, &tope) != 0) return std::string("getrlimit");
      const rlimit antes = tope;
      tope.rlim_cur = c.tope;
      if (setrlimit(RLIMIT_FSIZE, &tope) != 0) return std::string("setrlimit");
      if (c.lineaSuelta) {
        logInfo(lote[0].mensaje);
      } else {
        escribirRetenidas(lote);
      }
      logInfo("perdida");  // ya no cabe nada
      if (setrlimit(RLIMIT_FSIZE, &antes) != 0) return std::string("setrlimit");
      logErrorFinal("write exportacion.log: No space left on device");
      return std::string();
    });
    ASSERT_EQ(fallo, "") << c.nombre;
    const std::string escrito =
        (c.lineaSuelta ? patronLote.substr(0, primera) : patronLote).substr(0, c.tope);
    const bool cortada = !escrito.empty() && escrito.back() != '\n';
    const std::string esperado = escrito + (cortada ? "\n" : "") + kMarca +
                                 "ERROR write exportacion.log: No space left on device\n";
    const std::string texto = leerArchivo(ruta);
    EXPECT_TRUE(coincide(texto, esperado)) << c.nombre << ":\n" << texto;
  }
}

TEST(Bitacora, ZonaInexistenteUsaUtcSinError) {
  auto t = std::chrono::system_clock::from_time_t(86400 * 365 + 3600 * 7 + 61);
  EXPECT_EQ(horaLocalEn(t, "Zona/Inexistente").time_since_epoch().count(),
            86400 * 365 + 3600 * 7 + 61);
  // 1971-01-01 07:01:01 UTC es 01:01:01 en Ciudad de México (UTC-6)
  EXPECT_EQ(marcaBitacora(t), "1971-01-01 01:01:01");
  EXPECT_EQ(fechaEstatus(t), "1971-01-01 01:01:01 AM");
  EXPECT_EQ(fechaDiagnostico(t + std::chrono::hours(12)), "1971/01/01 13:01:01");
  EXPECT_EQ(fechaEstatus(t + std::chrono::hours(12)), "1971-01-01 01:01:01 PM");
  EXPECT_EQ(fechaEstatus(t - std::chrono::hours(1)), "1971-01-01 12:01:01 AM");
}

TEST(Bitacora, CarpetaEnLugarDeArchivoDiagnosticaYEscribeAlErrorEstandar) {
  CarpetaTemporal dir;
  fs::create_directories(dir.en("exportaciones/exportacion.log"));
  SalidaProceso r = exportarConError(dir);
  auto ls = lineas(r.error);
  ASSERT_GE(ls.size(), 2u) << r.error;
  EXPECT_TRUE(coincide(ls[0],
                       "####/##/## ##:##:## No se pudo abrir archivo de log "
                       "exportaciones/exportacion.log: *"))
      << ls[0];
  // después del diagnóstico, las líneas de la bitácora; la última es el error
  for (std::size_t i = 1; i < ls.size(); i++) EXPECT_TRUE(coincide(ls[i], kMarca + "*")) << ls[i];
  EXPECT_TRUE(coincide(ls.back(), kMarca + "ERROR *")) << ls.back();
  EXPECT_TRUE(fs::is_directory(dir.en("exportaciones/exportacion.log")));
}

TEST(Bitacora, ExportarDosVecesDejaSoloLaSegunda) {
  CarpetaTemporal dir;
  exportarConError(dir);
  exportarConError(dir);
  auto ls = lineas(leerArchivo(dir.en("exportaciones/exportacion.log")));
  ASSERT_FALSE(ls.empty());
  int errores = 0;
  for (const auto& l : ls) errores += l.find("] ERROR ") != std::string::npos;
  EXPECT_EQ(errores, 1);
}

TEST(Bitacora, OtrasAccionesNoTocanLaBitacora) {
  CarpetaTemporal dir;
  fs::create_directories(dir.en("exportaciones"));
  escribirArchivo(dir.en("exportaciones/exportacion.log"), "anterior\n");
  ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  ejecutarExportador({"-accion", "eliminar", "-db", "x"}, dir.ruta());
  ejecutarExportador({"-accion", "alcance", "-db", "x"}, dir.ruta());
  EXPECT_EQ(leerArchivo(dir.en("exportaciones/exportacion.log")), "anterior\n");
}

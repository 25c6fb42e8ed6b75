// Archivo de estatus: primer registro, acción estatus, lecturas defectuosas y registro completado.
#include "run/estatus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <thread>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/falla_archivo.h"
#include "ayuda/patron.h"
#include "ayuda/proceso.h"
#include "run/bitacora.h"

namespace fs = std::filesystem;

namespace {

const char* const kSinDatos =
    "{\n\t\"db\": \"\",\n\t\"modulos\": null,\n\t\"medicos\": null,\n\t\"pacientes_total\": 0,\n"
    "\t\"fecha_inicio\": \"\",\n\t\"fecha_fin\": \"\",\n\t\"duracion_segundos\": 0,\n"
    "\t\"duracion_segundos_pdfs\": 0,\n\t\"duracion_segundos_compresion\": 0,\n"
    "\t\"pico_ram_mb\": 0,\n\t\"peso_pdfs_mb\": 0,\n\t\"peso_archivos_mb\": 0,\n"
    "\t\"peso_zip_mb\": 0,\n\t\"progreso\": 0,\n\t\"estatus\": \"SIN_DATOS\",\n"
    "\t\"mensaje\": \"No hay exportaciones previas\"\n}\n";

class ArchivoEstatus : public ::testing::Test {
 protected:
  CarpetaTemporal dir;
  SalidaProceso correr(const std::vector<std::string>& args) {
    return ejecutarExportador(args, dir.ruta());
  }
  std::string rutaEstatus() { return dir.en("exportaciones/estatus.json"); }
  // Exportación que termina en error tras el primer registro: config.json no es JSON válido.
  SalidaProceso exportar(const std::vector<std::string>& extra) {
    escribirArchivo(dir.en("config.json"), "{");
    std::vector<std::string> args = {"-accion", "exportar", "-db", "clinica", "-password", "p"};
    args.insert(args.end(), extra.begin(), extra.end());
    return correr(args);
  }
};

}  // namespace

TEST_F(ArchivoEstatus, SinArchivoImprimeSinDatosByteAByte) {
  SalidaProceso r = correr({"-accion", "estatus"});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.salida, kSinDatos);
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(fs::is_directory(dir.en("exportaciones")));
}

TEST_F(ArchivoEstatus, LecturasDefectuosas) {
  fs::create_directories(dir.en("exportaciones"));
  // carpeta en lugar de archivo: SIN_DATOS
  fs::create_directories(rutaEstatus());
  EXPECT_EQ(correr({"-accion", "estatus"}).salida, kSinDatos);
  fs::remove(rutaEstatus());

  struct Caso {
    std::string contenido;
  } errores[] = {{""},
                 {"{"},
                 {"[]"},
                 {"\"texto\""},
                 {"{\"db\": 5}"},
                 {"{\"pacientes_total\": 1.5}"},
                 {"{\"pacientes_total\": 9223372036854775808}"},
                 {"{\"modulos\": \"general\"}"},
                 {"{\"medicos\": [\"3\"]}"},
                 {"{\"progreso\": \"10\"}"},
                 {"{\"estatus\": 3}"},
                 {"{\"estatus\": \"TERMINADO\"}"},
                 {"{\"estatus\": \"completado\"}"},
                 {"{\"estatus\": \"COMPLETADO\"} basura"}};
  for (const auto& c : errores) {
    escribirArchivo(rutaEstatus(), c.contenido);
    SalidaProceso r = correr({"-accion", "estatus"});
    EXPECT_EQ(r.codigo, 0) << c.contenido;
    auto j = nlohmann::json::parse(r.salida);
    EXPECT_EQ(j["estatus"], "ERROR") << c.contenido;
    EXPECT_EQ(j["mensaje"].get<std::string>().rfind("Error leyendo estatus: ", 0), 0u)
        << c.contenido;
    const std::string mensaje = j["mensaje"];
    const std::string fin = rutaCompletaEn("exportaciones/estatus.json", dir.ruta());
    EXPECT_TRUE(mensaje.size() > fin.size() &&
                mensaje.compare(mensaje.size() - fin.size(), fin.size(), fin) == 0)
        << mensaje;
    EXPECT_EQ(j["db"], "");
    EXPECT_TRUE(j["modulos"].is_null());
    EXPECT_EQ(j["progreso"], 0);
    EXPECT_EQ(leerArchivo(rutaEstatus()), c.contenido) << "el archivo no cambia";
  }
}

TEST_F(ArchivoEstatus, RegistroValidoSeImprimeTalCualConClavesDesconocidasIgnoradas) {
  fs::create_directories(dir.en("exportaciones"));
  std::string relleno(4 * 1024 * 1024, 'x');
  escribirArchivo(rutaEstatus(),
                  "{\"DB\":\"a<b\",\"modulos\":[\"agenda\"],\"medicos\":[3,5],\"pico_ram_mb\":"
                  "12.5,\"progreso\":100,\"estatus\":\"COMPLETADO\",\"otra\":{\"z\":[1]},"
                  "\"mensaje\":\"" +
                      relleno + "\",\"pacientes_total\":null}");
  SalidaProceso r = correr({"-accion", "estatus"});
  ASSERT_EQ(r.codigo, 0);
  auto j = nlohmann::json::parse(r.salida);
  EXPECT_EQ(j["db"], "a<b");
  EXPECT_NE(r.salida.find("\"db\": \"a\\u003cb\""), std::string::npos);
  EXPECT_EQ(j["modulos"], nlohmann::json::array({"agenda"}));
  EXPECT_NE(r.salida.find("\t\"medicos\": [\n\t\t3,\n\t\t5\n\t],"), std::string::npos);
  EXPECT_EQ(j["pico_ram_mb"], 12.5);
  EXPECT_EQ(j["estatus"], "COMPLETADO");
  EXPECT_EQ(j["mensaje"].get<std::string>().size(), relleno.size());
  EXPECT_EQ(j["pacientes_total"], 0);
}

TEST_F(ArchivoEstatus, PrimerRegistroDeExportar) {
  struct Caso {
    std::vector<std::string> extra;
    nlohmann::json modulos, medicos;
  } casos[] = {
      {{"-modulos", "general"}, nlohmann::json::array(), nullptr},
      {{"-modulos", "general, agenda,general,,caja"},
       nlohmann::json::array({" agenda", "", "caja"}),
       nullptr},
      {{"-modulos", "caja", "-medic", " 3, 0 ,3,+4,"},
       nlohmann::json::array({"caja"}),
       nlohmann::json::array({3, 3, 4})},
      {{"-modulos", "caja", "-medic", "   "}, nlohmann::json::array({"caja"}), nullptr},
  };
  for (const auto& c : casos) {
    SalidaProceso r = exportar(c.extra);
    std::string desc = ::testing::PrintToString(c.extra);
    EXPECT_EQ(r.codigo, 1) << desc;
    std::string texto = leerArchivo(rutaEstatus());
    EXPECT_NE(texto.back(), '\n') << "sin salto final";
    auto j = nlohmann::json::parse(texto);
    EXPECT_EQ(j["db"], "clinica");
    EXPECT_EQ(j["modulos"], c.modulos) << desc;
    EXPECT_EQ(j["medicos"], c.medicos) << desc;
    std::string fecha = j["fecha_inicio"];
    EXPECT_TRUE(coincide(fecha, "####-##-## ##:##:## AM") ||
                coincide(fecha, "####-##-## ##:##:## PM"))
        << fecha;
    int hora = std::stoi(fecha.substr(11, 2));
    EXPECT_TRUE(hora >= 1 && hora <= 12) << fecha;
    EXPECT_EQ(j["fecha_fin"], "");
    EXPECT_EQ(j["pico_ram_mb"], 0);
    EXPECT_EQ(j["pacientes_total"], 0);
    EXPECT_EQ(j["estatus"], "ERROR");
    struct stat st;
    ASSERT_EQ(stat(rutaEstatus().c_str(), &st), 0);
    EXPECT_EQ(
        st.st_mode & 0777, 0644 & ~[] {
          mode_t m = umask(0);
          umask(m);
          return m;
        }());
  }
  // ningún temporal queda en exportaciones (los candados y la base que anunció se quedan)
  const std::set<std::string> quedan = {"estatus.json", "exportacion.log", ".exportacion.candado",
                                        ".exportacion.base", ".mantenimiento.candado"};
  for (const auto& e : fs::directory_iterator(dir.en("exportaciones")))
    EXPECT_TRUE(quedan.count(e.path().filename().string())) << e.path();
}

TEST_F(ArchivoEstatus, EnProcesoSinNadieQueExporteSeInformaYGuardaComoInterrumpida) {
  // Quién tiene cada candado mientras corre "estatus": solo sin exportación viva ni otra acción de
  // mantenimiento se decide que el proceso murió.
  struct Caso {
    const char* candado;  // "" ninguno
    bool reparado;
  } casos[] = {
      {"", true},
      {".exportacion.candado", false},
      {".mantenimiento.candado", false},
  };
  const std::string registro =
      "{\"db\":\"clinica\",\"fecha_inicio\":\"2026-12-01 10:00:00 AM\",\"progreso\":40,"
      "\"estatus\":\"EN_PROCESO\",\"mensaje\":\"Exportando pacientes\"}";
  fs::create_directories(dir.en("exportaciones"));
  for (const Caso& c : casos) {
    escribirArchivo(rutaEstatus(), registro);
    int fd = -1;
    if (*c.candado) {
      fd = open(dir.en(std::string("exportaciones/") + c.candado).c_str(),
                O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      struct flock f {};
      f.l_type = F_WRLCK;
      f.l_whence = SEEK_SET;
      ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &f), 0);
    }
    SalidaProceso r = correr({"-accion", "estatus"});
    SalidaProceso otra = correr({"-accion", "estatus"});
    if (fd >= 0) close(fd);
    EXPECT_EQ(r.codigo, 0) << c.candado;
    EXPECT_EQ(r.salida, otra.salida) << c.candado;
    auto j = nlohmann::json::parse(r.salida);
    if (c.reparado) {
      // quien lee el archivo ve lo mismo que la salida
      EXPECT_EQ(nlohmann::json::parse(leerArchivo(rutaEstatus())), j);
    } else {
      EXPECT_EQ(leerArchivo(rutaEstatus()), registro) << "el archivo no cambia " << c.candado;
    }
    EXPECT_EQ(j["db"], "clinica");
    EXPECT_EQ(j["fecha_inicio"], "2026-12-01 10:00:00 AM");
    EXPECT_EQ(j["progreso"], 40);
    if (c.reparado) {
      EXPECT_EQ(j["estatus"], "ERROR");
      EXPECT_EQ(j["mensaje"],
                "La exportación se interrumpió: el proceso terminó sin registrar su fin");
    } else {
      EXPECT_EQ(j["estatus"], "EN_PROCESO") << c.candado;
      EXPECT_EQ(j["mensaje"], "Exportando pacientes") << c.candado;
    }
  }
  // un registro terminado no se toca
  for (const char* fin : {"COMPLETADO", "ERROR"}) {
    const std::string texto = std::string("{\"estatus\":\"") + fin + "\",\"mensaje\":\"m\"}";
    escribirArchivo(rutaEstatus(), texto);
    EXPECT_NE(correr({"-accion", "estatus"}).salida.find(fin), std::string::npos);
    EXPECT_EQ(leerArchivo(rutaEstatus()), texto);
  }
}

TEST_F(ArchivoEstatus, ExportarSobrescribeUnEstatusAnterior) {
  fs::create_directories(dir.en("exportaciones"));
  escribirArchivo(rutaEstatus(), "{\"estatus\":\"COMPLETADO\",\"db\":\"vieja\"}");
  exportar({"-modulos", "general"});
  auto j = nlohmann::json::parse(leerArchivo(rutaEstatus()));
  EXPECT_EQ(j["db"], "clinica");
  EXPECT_NE(j["estatus"], "COMPLETADO");
}

TEST(SerializarEstatus, PicoYCamposEnOrden) {
  Estatus e;
  e.DB = "x&y";
  e.Modulos = std::vector<std::string>{};
  e.PicoRAMMB = 0.13;
  e.Progreso = 12.35;
  e.PacientesTotal = -1;
  auto r = serializarEstatus(e);
  ASSERT_TRUE(r.ok());
  EXPECT_NE(r.valor().find("\t\"db\": \"x\\u0026y\",\n\t\"modulos\": [],\n\t\"medicos\": null,\n"
                           "\t\"pacientes_total\": -1,"),
            std::string::npos);
  EXPECT_NE(r.valor().find("\"pico_ram_mb\": 0.13,"), std::string::npos);
  EXPECT_NE(r.valor().find("\"progreso\": 12.35,"), std::string::npos);
  e.Progreso = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(serializarEstatus(e).ok());
}

TEST(ParsearEstatus, ClavesSinDistinguirMayusculasYUltimoDuplicadoGana) {
  auto r = parsearEstatus("{\"db\":\"a\",\"DB\":\"b\",\"Progreso\":50,\"progreso\":60}");
  ASSERT_TRUE(r.ok()) << r.mensaje();
  EXPECT_EQ(r.valor().DB, "b");
  EXPECT_EQ(r.valor().Progreso, 60);
  auto nulo = parsearEstatus("null");
  ASSERT_TRUE(nulo.ok());
  EXPECT_EQ(nulo.valor().Estatus, EstadoExportacion::Ninguno);
}

TEST(ParsearEstatus, CadaEstadoDeIdaYVueltaConSuTexto) {
  const std::pair<EstadoExportacion, std::string> estados[] = {
      {EstadoExportacion::Ninguno, ""},
      {EstadoExportacion::EnProceso, "EN_PROCESO"},
      {EstadoExportacion::Completado, "COMPLETADO"},
      {EstadoExportacion::Error, "ERROR"},
      {EstadoExportacion::SinDatos, "SIN_DATOS"}};
  for (const auto& [estado, texto] : estados) {
    EXPECT_EQ(textoEstado(estado), texto);
    EXPECT_EQ(estadoDeTexto(texto), estado) << texto;
    Estatus e;
    e.Estatus = estado;
    Resultado<std::string> json = serializarEstatus(e);
    ASSERT_TRUE(json.ok()) << texto;
    EXPECT_NE(json.valor().find("\t\"estatus\": \"" + texto + "\",\n\t\"mensaje\""),
              std::string::npos)
        << json.valor();
    Resultado<Estatus> leido = parsearEstatus(json.valor());
    ASSERT_TRUE(leido.ok()) << leido.mensaje();
    EXPECT_EQ(leido.valor().Estatus, estado) << texto;
  }
  // null deja el estado que había; un texto que no es un estado es un error que lo nombra
  Resultado<Estatus> nulo = parsearEstatus("{\"estatus\":\"ERROR\",\"Estatus\":null}");
  ASSERT_TRUE(nulo.ok()) << nulo.mensaje();
  EXPECT_EQ(nulo.valor().Estatus, EstadoExportacion::Error);
  EXPECT_EQ(parsearEstatus("{\"estatus\":\"EN PROCESO\"}").mensaje(),
            "estatus desconocido: \"EN PROCESO\"");
  EXPECT_EQ(estadoDeTexto("error"), std::nullopt);
}

TEST(EstatusCompletado, ElVigilanteNoCambiaUnRegistroCompletado) {
  CarpetaDeTrabajo trabajo;
  fs::create_directories("exportaciones");
  Estatus primero;
  primero.DB = "clinica";
  primero.Estatus = EstadoExportacion::EnProceso;
  // Completado: la falla tardía vuelve sin escribir nada.
  EXPECT_EXIT(
      {
        guardarEstatus(primero);
        completarEstatus([] {
          estatus.Estatus = EstadoExportacion::Completado;
          estatus.Mensaje = "Exportación completada";
        });
        logFatalSalvoCompletado("tarde");
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "^$");
  auto j = nlohmann::json::parse(leerArchivo("exportaciones/estatus.json"));
  EXPECT_EQ(j["estatus"], "COMPLETADO");
  EXPECT_EQ(j["mensaje"], "Exportación completada");

  // Sin completar: "ERROR" con el mensaje, diagnóstico en el error estándar y estado 1.
  EXPECT_EXIT(
      {
        guardarEstatus(primero);
        actualizarEstatus([] { estatus.Mensaje = "Comprimiendo ZIP"; });
        logFatalSalvoCompletado("sin memoria");
      },
      ::testing::ExitedWithCode(1), "^[0-9/]+ [0-9:]+ sin memoria\n$");
  j = nlohmann::json::parse(leerArchivo("exportaciones/estatus.json"));
  EXPECT_EQ(j["estatus"], "ERROR");
  EXPECT_EQ(j["mensaje"], "sin memoria");
}

namespace {

// texto como expresión regular extendida que solo lo acepta a él.
std::string literalRegex(const std::string& texto) {
  std::string r;
  for (char c : texto) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) r += '\\';
    r += c;
  }
  return r;
}

}  // namespace

// Un estatus que no se puede guardar, sin un disco de verdad: el primer registro y cualquier otro
// del flujo principal terminan con el aviso y 1; el archivo queda como estaba.
TEST(EstatusSinGuardar, ElFlujoPrincipalAvisaYTerminaConUno) {
  struct Caso {
    LlamadaArchivo cual;
    int err;
    const char* aviso;
  } casos[] = {
      {LlamadaArchivo::abrir, EROFS, "open exportaciones/estatus.json: Read-only file system"},
      {LlamadaArchivo::escribir, ENOSPC,
       "write exportaciones/estatus.json: No space left on device"},
      {LlamadaArchivo::renombrar, EACCES, "rename exportaciones/estatus.json: Permission denied"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.aviso);
    CarpetaDeTrabajo trabajo;
    fs::create_directories("exportaciones");
    Estatus primero;
    primero.Estatus = EstadoExportacion::EnProceso;
    primero.Mensaje = "Iniciando";
    EXPECT_EXIT(
        {
          FallaArchivo falla(c.cual, 1, c.err, "estatus.json", true);
          guardarEstatus(primero);
        },
        ::testing::ExitedWithCode(1),
        "^[0-9/]+ [0-9:]+ " +
            literalRegex(std::string("Error al guardar estatus:") + c.aviso +
                         rutaCompletaEn("exportaciones/estatus.json")) +
            "\n$");
    EXPECT_FALSE(fs::exists("exportaciones/estatus.json"));
    // Con un registro ya guardado, el siguiente que falla lo deja como estaba.
    EXPECT_EXIT(
        {
          guardarEstatus(primero);
          FallaArchivo falla(c.cual, 1, c.err, "estatus.json", true);
          actualizarEstatus([] { estatus.Mensaje = "Exportando clínica"; });
        },
        ::testing::ExitedWithCode(1),
        "^[0-9/]+ [0-9:]+ " +
            literalRegex(std::string("Error al guardar estatus:") + c.aviso +
                         rutaCompletaEn("exportaciones/estatus.json")) +
            "\n$");
    EXPECT_EQ(nlohmann::json::parse(leerArchivo("exportaciones/estatus.json"))["mensaje"],
              "Iniciando");
  }
}

// En un hilo de trabajo el mismo error vuelve con su tipo, sin terminar; el flujo principal lo
// pasa a logFatal, que termina como si el guardado hubiera fallado en él: el aviso, 1, sin línea
// de error en la bitácora y con el estatus anterior.
TEST(EstatusSinGuardar, UnHiloDeTrabajoDevuelveElErrorYSuDuenoTerminaComoAlGuardar) {
  CarpetaTemporal dir;
  CarpetaDeTrabajo trabajo;
  fs::create_directories("exportaciones");
  EXPECT_EXIT(
      {
        iniciarLog(dir.en("exportacion.log"));
        Estatus primero;
        primero.Estatus = EstadoExportacion::EnProceso;
        primero.Mensaje = "Iniciando";
        guardarEstatus(primero);
        Estado e = exito();
        {
          FallaArchivo falla(LlamadaArchivo::renombrar, 1, ENOSPC, "estatus.json");
          std::thread([&] {
            e = intentarActualizarEstatus([] { estatus.Mensaje = "Exportando pacientes (1/2)"; });
          }).join();
        }
        logInfo("sigue");  // el hilo volvió sin terminar el proceso
        if (!e.es(TipoError::estatusSinGuardar)) std::_Exit(3);
        logFatal(e.error());
      },
      ::testing::ExitedWithCode(1),
      "^[0-9/]+ [0-9:]+ " +
          literalRegex("Error al guardar estatus:rename exportaciones/estatus.json: No space left "
                       "on device" +
                       rutaCompletaEn("exportaciones/estatus.json")) +
          "\n$");
  auto j = nlohmann::json::parse(leerArchivo("exportaciones/estatus.json"));
  EXPECT_EQ(j["estatus"], "EN_PROCESO");
  EXPECT_EQ(j["mensaje"], "Iniciando");
  const std::string log = leerArchivo(dir.en("exportacion.log"));
  EXPECT_NE(log.find("INFO  sigue\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

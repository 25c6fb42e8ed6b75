// Exportaciones completas con el binario: bitácora y estatus en orden, árbol exportado, archivo
// cifrado leído con 7zz y bsdtar, filtro por médicos, nombres con acentos y contraseñas.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "ayuda/base_prueba.h"
#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/patron.h"
#include "ayuda/pdf_herramientas.h"
#include "util/numeros.h"

namespace fs = std::filesystem;

namespace {

// The client folder in these tests is this name in capitals, clientes/EXPORTAR_CORRIDAS, so
// renaming the database means changing those literal paths too.
const char* const kBase = "exportar_corridas";
// Spaces and accents here reach the log, the export folder, the archive name and the entries
// inside it, all checked in the filter test.
const char* const kBaseAcentos = "exportar corridas ñú";
const char* const kCentral = "exportar_corridas_central";

// Primera línea SQL de toda exportación: la lista de pacientes.
const char* const kSqlPacientes = "SQL   SELECT P.CODIGOPACIENTE AS `_codigo`, *";
// Tras conectar, el cifrado que informa la sesión (el servidor de pruebas no tiene TLS).
const char* const kSqlCifrado =
    "SQL   SHOW SESSION STATUS WHERE Variable_name IN ('Ssl_version', 'Ssl_cipher')";
// Compared as a whole line. If the session negotiated TLS, the three tests that check the start of
// the log would fail here.
const char* const kSinCifrado = "INFO  Cifrado de la conexión: ninguno";

// Título y un renglón de cada reporte, como los da pdftotext.
const std::vector<std::pair<std::string, std::vector<std::string>>> kTextos = {
    {"Clinica.pdf", {"Clínica\n", "Nombre clínica: Clínica Centro"}},
    {"Medicos.pdf", {"Médicos\n", "Nombre completo: Ana Ruiz Paz"}},
    {"Pacientes.pdf", {"Pacientes\n", "Juan Pérez López Masculino 06/05/1990"}},
    {"Agenda/CitasAgendadas.pdf", {"Citas agendadas\n", "2024-03-01"}},
    {"Agenda/OtrosEventos.pdf", {"Otros eventos\n", "Feriado 08:00:00 20:00:00 No laborable"}},
    {"Agenda/CitasControl.pdf", {"Citas de control\n", "Retiro de puntos"}},
};

// Inside the archive the reports hang from "<db>_Registros/" instead of exportaciones/<db>/:
// Clinica.pdf becomes exportar_corridas_Registros/Clinica.pdf.
std::string entradaRegistros(const std::string& db, const std::string& rel) {
  return db + "_Registros/" + rel;
}

// Bytes de un archivo según stat; 0 si no existe.
std::uint64_t tamano(const std::string& ruta) {
  struct stat st;
  return stat(ruta.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The databases are shared by the whole suite, while each run gets its own temporary folder. Tests
// must therefore leave the rows alone, but may write freely under their folder.
class ExportarCorridasDB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { crearBasesConFixtures(kCentral, {kBase, kBaseAcentos}); }
  static void TearDownTestSuite() {
    for (const char* base : {kBase, kBaseAcentos, kCentral}) borrarBasePrueba(base);
  }

  // Carpeta de trabajo nueva con config.json, assets/ y clientes/.
  void preparar(CarpetaTemporal& dir) {
    // The settings start with a comma because they are spliced into a JSON object that already has
    // members.
    prepararCarpetaExportar(
        dir, std::string(",\"central\":\"") + kCentral + "\",\"clientes_dir\":\"clientes\"");
    // The root exists but is empty, so a test without client files exercises an absent client
    // subfolder, not an absent root.
    fs::create_directories(dir.en("clientes"));
  }

  // Fecha, duraciones, pico y tamaños del registro final frente a lo que hay en disco.
  void revisarCifras(const CarpetaTemporal& dir, const nlohmann::json& e, const std::string& db,
                     const std::string& cliente) {
    // Call it while the export folder, the ZIP and any client folder are still in place, since the
    // expected sizes are measured from disk.
    EXPECT_EQ(e["estatus"], "COMPLETADO");
    EXPECT_EQ(e["mensaje"], "Exportación completada");
    EXPECT_EQ(e["progreso"], 100);
    // Zero even when Pacientes.pdf lists a patient: the modules requested in these tests write no
    // per-patient documents.
    EXPECT_EQ(e["pacientes_total"], 0);
    std::string fin = e["fecha_fin"];
    EXPECT_TRUE(coincide(fin, "####-##-## ##:##:## AM") || coincide(fin, "####-##-## ##:##:## PM"))
        << fin;
    double total = e["duracion_segundos"], pdfs = e["duracion_segundos_pdfs"],
           compresion = e["duracion_segundos_compresion"];
    EXPECT_GE(pdfs, 0);
    EXPECT_GE(compresion, 0);
    // Three figures rounded separately to two decimals can drift by up to 3 × 0.005 = 0.015, which
    // 0.02 covers. The extra 1e-9 absorbs binary error when the difference is 0.02 itself, as in
    // 1.25 against 1.23.
    EXPECT_LE(std::fabs(total - (pdfs + compresion)), 0.02 + 1e-9) << e.dump();
    EXPECT_GT(e["pico_ram_mb"].get<double>(), 0);
    std::string base = dir.en("exportaciones/" + db);
    EXPECT_EQ(e["peso_pdfs_mb"], bytesAMB(bytesBajo(base)));
    // An empty cliente means no client files are expected and the weight must be exactly 0.
    // Otherwise it is a path relative to the working folder.
    EXPECT_EQ(e["peso_archivos_mb"], cliente.empty() ? 0 : bytesAMB(bytesBajo(dir.en(cliente))));
    EXPECT_EQ(e["peso_zip_mb"], bytesAMB(tamano(base + ".zip")));
  }

  // La contraseña no aparece en la bitácora, el estatus ni las salidas.
  void sinRastroDeClave(const CarpetaTemporal& dir, const SalidaProceso& s,
                        const std::string& clave) {
    // The search is for a plain substring, so the password must be long enough not to occur in
    // ordinary text. A key such as "p" would match words of the log itself.
    for (const std::string& texto :
         {leerArchivo(dir.en("exportaciones/exportacion.log")),
          leerArchivo(dir.en("exportaciones/estatus.json")), s.salida, s.error}) {
      EXPECT_EQ(texto.find(clave), std::string::npos) << texto;
    }
  }

  // Extrae con 7zz y compara cada carpeta del archivo con su origen (diff -r).
  void extraerYComparar(const CarpetaTemporal& dir, const std::string& db, const std::string& clave,
                        const std::string& cliente) {
    // The password is glued to -p and the output folder to -o, as 7zz expects. The UTF-8 locale is
    // set for accented names and passwords.
    SalidaProceso x = ejecutar("/usr/bin/env",
                               {"LC_ALL=C.UTF-8", "7zz", "x", "-y", "-p" + clave, "-oextraido",
                                "exportaciones/" + db + ".zip"},
                               dir.ruta());
    // ASSERT leaves only this helper, not the test that called it; the caller goes on with its
    // remaining checks.
    ASSERT_EQ(x.codigo, 0) << x.salida << x.error;
    // Lo extraído pasa la lista, como la revisaría la clínica sin este programa.
    SalidaProceso sumas =
        ejecutar("/usr/bin/env",
                 {"LC_ALL=C.UTF-8", "sha256sum", "--strict", "--quiet", "-c", "SHA256SUMS.txt"},
                 dir.en("extraido"));
    // The list holds paths relative to the archive root, hence the run inside extraido. sha256sum
    // -c also fails when a list has no entries, so this helper needs an archive with at least one
    // file besides the list.
    EXPECT_EQ(sumas.codigo, 0) << sumas.salida << sumas.error;
    SalidaProceso v =
        ejecutarExportador({"-accion", "verificar", "-db", db, "-password", clave}, dir.ruta());
    EXPECT_EQ(v.codigo, 0) << v.salida << v.error;
    SalidaProceso d;
    // diff needs both folders to exist. With only "archivos" requested the export folder is empty
    // and the archive has no _Registros folder to compare.
    if (fs::is_empty(dir.en("exportaciones/" + db))) {
      // Sin reportes el archivo no trae entradas de registros.
      EXPECT_FALSE(fs::exists(dir.en("extraido/" + db + "_Registros")));
    } else {
      d = ejecutar("/usr/bin/diff", {"-r", "extraido/" + db + "_Registros", "exportaciones/" + db},
                   dir.ruta());
      EXPECT_EQ(d.codigo, 0) << d.salida << d.error;
    }
    if (!cliente.empty()) {
      // diff -r follows symbolic links, so a link in the client folder is compared by the content
      // of its target with the file extracted from the archive.
      d = ejecutar("/usr/bin/diff", {"-r", "extraido/" + db + "_Archivos", cliente}, dir.ruta());
      EXPECT_EQ(d.codigo, 0) << d.salida << d.error;
    }
  }

  // Encabezado, título y un renglón de cada reporte del árbol (solo el título de sinFilas); qpdf
  // los acepta.
  void revisarReportes(const CarpetaTemporal& dir, const std::string& db,
                       const std::string& sinFilas = "") {
    // The table covers general and agenda together, so reports that were not requested are
    // skipped. An absent report is caught by the callers, which compare the exact list of files or
    // entries.
    for (const auto& [rel, textos] : kTextos) {
      std::string ruta = dir.en("exportaciones/" + db + "/" + rel);
      if (!fs::exists(ruta)) continue;
      EXPECT_EQ(ejecutar("/usr/bin/qpdf", {"--check", ruta}, ".").codigo, 0) << ruta;
      std::string texto = textoPDF(ruta);
      // rfind with position 0 tests a prefix: the heading has to be the very first line of the
      // text.
      EXPECT_EQ(texto.rfind("Tembrel - " + db + "\n", 0), 0u) << texto;
      EXPECT_NE(texto.find(textos[0]), std::string::npos) << rel;
      if (rel != sinFilas) {
        EXPECT_NE(texto.find(textos[1]), std::string::npos) << rel;
      }
    }
  }
};

}  // namespace

TEST_F(ExportarCorridasDB, CadaModuloSoloYTodosJuntos) {
  const std::string db = kBase;
  const std::string inicio = "INFO  Iniciando exportación: db=exportar_corridas módulos=";
  // Pacientes.pdf has no SQL line of its own because it uses the patient list queried at the start
  // of every export.
  const std::vector<std::string> general = {
      "INFO  Exportando clínica",
      "SQL   SELECT CL.CODIGOCLINICA AS `_id_clinica`, *",
      "INFO  Generado: exportaciones/exportar_corridas/Clinica.pdf",
      "INFO  Exportando médicos",
      "SQL   SELECT M.CODIGOMEDICO AS `_id_medico`, *",
      "INFO  Generado: exportaciones/exportar_corridas/Medicos.pdf",
      "INFO  Exportando lista de pacientes",
      "INFO  Generado: exportaciones/exportar_corridas/Pacientes.pdf",
  };
  // These patterns pin the sort order as well: appointments that start at the same time are
  // ordered by N_CITA, so the report order stays fixed.
  const std::vector<std::string> agenda = {
      "INFO  Exportando agenda",
      "SQL   SELECT A.N_CITA AS `ID`, *A.CODIGOUSUARIO ORDER BY A.HORAINICIAL DESC, A.N_CITA "
      "DESC, *",
      "INFO  Generado: exportaciones/exportar_corridas/Agenda/CitasAgendadas.pdf",
      "SQL   SELECT IF(NL.CODIGOMEDICO = 0, *NL.SUCURSAL ORDER BY NL.F_EXCLUIDA DESC, *",
      "INFO  Generado: exportaciones/exportar_corridas/Agenda/OtrosEventos.pdf",
      "SQL   SELECT C.ID AS `ID`, *C.SUCURSAL ORDER BY C.FECHA DESC, C.ID DESC, *",
      "INFO  Generado: exportaciones/exportar_corridas/Agenda/CitasControl.pdf",
  };
  const std::vector<std::string> pdfsGeneral = {"Clinica.pdf", "Medicos.pdf", "Pacientes.pdf"};
  // Byte order, not the order of generation: the log writes OtrosEventos before CitasControl, but
  // here CitasControl comes first.
  const std::vector<std::string> pdfsAgenda = {
      "Agenda/CitasAgendadas.pdf", "Agenda/CitasControl.pdf", "Agenda/OtrosEventos.pdf"};
  // La carpeta del cliente solo existe en mayúsculas; trae acentos y un enlace a un archivo.
  const std::vector<std::string> entradasCliente = {db + "_Archivos/Radiografía ñ/placa 1.jpg",
                                                    db + "_Archivos/enlace a notas",
                                                    db + "_Archivos/notas.txt"};

  struct Caso {
    std::string modulos;
    // The empty list is written as array() because empty braces would build a JSON null, which is
    // not equal to [].
    nlohmann::json modulosEstatus;
    std::vector<std::vector<std::string>> bloques;  // líneas entre la lista y el ZIP
    std::vector<std::string> pdfs;                  // en orden de bytes
    bool cliente;
  } casos[] = {
      {"general", nlohmann::json::array(), {general}, pdfsGeneral, false},
      {"agenda", {"agenda"}, {agenda}, pdfsAgenda, false},
      {"archivos", {"archivos"}, {}, {}, true},
      // El orden pedido no cuenta, los blancos se recortan y los repetidos se juntan.
      // En el estatus solo sale la pieza que es exactamente "general".
      {"archivos, agenda , general,general,agenda",
       {"archivos", " agenda ", " general", "agenda"},
       {general, agenda},
       {pdfsAgenda[0], pdfsAgenda[1], pdfsAgenda[2], "Clinica.pdf", "Medicos.pdf", "Pacientes.pdf"},
       true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modulos);
    CarpetaTemporal dir;
    preparar(dir);
    const std::string clave = "clave de prueba";
    // The client folder is created in every case, so those without "archivos" also prove that it
    // stays out of the archive and weighs 0.
    crearArchivo(dir.en("clientes/EXPORTAR_CORRIDAS/Radiografía ñ/placa 1.jpg"),
                 bytesAleatorios(1500000, 7));
    crearArchivo(dir.en("clientes/EXPORTAR_CORRIDAS/notas.txt"), "notas del cliente\n");
    // The target is relative to the folder that holds the link, so it resolves to the notas.txt
    // beside it.
    fs::create_symlink("notas.txt", dir.en("clientes/EXPORTAR_CORRIDAS/enlace a notas"));
    // Lo que dejó una corrida fallida se reemplaza.
    crearArchivo(dir.en("exportaciones/exportar_corridas/viejo.pdf"), "de antes");

    // The exact comparison of the export folder further down is what shows that viejo.pdf was
    // removed by this run.
    SalidaProceso s = correrExportar(dir, db, c.modulos, clave);
    ASSERT_EQ(s.codigo, 0) << s.error;
    EXPECT_EQ(s.salida, "");
    EXPECT_EQ(s.error, "");

    // La bitácora, línea por línea.
    std::vector<std::string> esperado = {inicio + c.modulos + " médicos=[]",
                                         "INFO  Conexión a la base de datos establecida",
                                         kSqlCifrado, kSinCifrado, kSqlPacientes};
    // Blocks follow the program's order, general before agenda, even in the last case, which asks
    // for agenda first. "archivos" adds no line when the client folder is found.
    for (const auto& b : c.bloques) esperado.insert(esperado.end(), b.begin(), b.end());
    esperado.push_back("INFO  Generando ZIP de exportación");
    esperado.push_back("INFO  Exportación completada en #*.##s (compresión #*.##s)");
    std::vector<std::string> lineas = lineasBitacora(dir);
    // Stops here on a different count because the loop indexes both lists. General alone gives 5 +
    // 8 + 2 = 15 lines, and the last case 5 + 8 + 7 + 2 = 22.
    ASSERT_EQ(lineas.size(), esperado.size()) << ::testing::PrintToString(lineas);
    for (std::size_t i = 0; i < lineas.size(); i++)
      EXPECT_TRUE(coincide(lineas[i], esperado[i])) << lineas[i] << "\n  patrón: " << esperado[i];

    nlohmann::json e = estatusJson(dir);
    EXPECT_EQ(e["db"], db);
    // The last case splits into "archivos", " agenda ", " general", "general" and "agenda".
    // Dropping the exact "general" leaves four pieces, with their blanks and the repeated agenda
    // intact.
    EXPECT_EQ(e["modulos"], c.modulosEstatus);
    // Without a filter the status holds null, although the log prints the same absence as [].
    EXPECT_TRUE(e["medicos"].is_null());
    std::string cliente = c.cliente ? "clientes/EXPORTAR_CORRIDAS" : "";
    revisarCifras(dir, e, db, cliente);
    if (c.cliente) {
      // The image alone is 1,500,000 / 1,048,576 ≈ 1.43 MiB, so this bound fails if it was not
      // counted.
      EXPECT_GT(e["peso_archivos_mb"].get<double>(), 1.4);
    }

    // Árbol exportado, entradas del archivo en orden y contenido extraído.
    EXPECT_EQ(archivosBajo(dir.en("exportaciones/exportar_corridas")), c.pdfs);
    // Entry order is part of the check: reports first, then client files, then the checksum list.
    // It is not alphabetical overall, since _Registros goes before _Archivos.
    std::vector<std::string> entradas;
    for (const auto& p : c.pdfs) entradas.push_back(entradaRegistros(db, p));
    if (c.cliente) entradas.insert(entradas.end(), entradasCliente.begin(), entradasCliente.end());
    entradas.push_back("SHA256SUMS.txt");
    EXPECT_EQ(entradasZip(dir.en("exportaciones/exportar_corridas.zip"), clave), entradas);
    extraerYComparar(dir, db, clave, cliente);
    revisarReportes(dir, db);
    sinRastroDeClave(dir, s, clave);
  }
}

TEST_F(ExportarCorridasDB, FiltroSinPacientesEnBaseConEspaciosYAcentos) {
  CarpetaTemporal dir;
  preparar(dir);
  const std::string db = kBaseAcentos;
  // Quotes, a backslash, spaces and non-ASCII letters would be altered by any step that passed the
  // password through a shell or escaped it badly.
  const std::string clave = "contraseña \"ñú\" 'x' \\ fin";
  SalidaProceso s = correrExportar(dir, db, "general", clave, {"-medic", "999999"});
  ASSERT_EQ(s.codigo, 0) << s.error;
  EXPECT_EQ(s.error, "");

  std::vector<std::string> lineas = lineasBitacora(dir);
  // The eight repeated arguments are the same doctor id bound once per placeholder of the query.
  // Adding or removing a placeholder there changes this line.
  const std::vector<std::string> esperado = {
      "INFO  Iniciando exportación: db=exportar corridas ñú módulos=general médicos=[999999]",
      "INFO  Conexión a la base de datos establecida",
      kSqlCifrado,
      kSinCifrado,
      kSqlPacientes,
      "INFO  Filtrando pacientes por 1 médico(s): [999999]",
      "SQL   SELECT DISTINCT CODIGOPACIENTE FROM (*) t -- args: [999999 999999 999999 999999 "
      "999999 999999 999999 999999]",
      "INFO  Pacientes tras filtro: 0",
      "INFO  Exportando clínica",
  };
  // Only the start of the log is compared, up to the first report; the report lines are covered by
  // the test of each module.
  ASSERT_GE(lineas.size(), esperado.size());
  for (std::size_t i = 0; i < esperado.size(); i++)
    EXPECT_TRUE(coincide(lineas[i], esperado[i])) << lineas[i];

  nlohmann::json e = estatusJson(dir);
  EXPECT_EQ(e["db"], db);
  // The ids are stored as JSON numbers; an array of strings would not compare equal.
  EXPECT_EQ(e["medicos"], nlohmann::json::array({999999}));
  revisarCifras(dir, e, db, "");

  // La lista de pacientes queda vacía; la clínica y los médicos no se filtran.
  std::string pacientes = textoPDF(dir.en("exportaciones/" + db + "/Pacientes.pdf"));
  EXPECT_NE(pacientes.find("Pacientes\n"), std::string::npos) << pacientes;
  EXPECT_NE(pacientes.find("Sin registros."), std::string::npos) << pacientes;
  // Juan is in the fixtures and appears in the unfiltered report, so his absence shows that the
  // filter reached the PDF.
  EXPECT_EQ(pacientes.find("Juan"), std::string::npos) << pacientes;
  // Pacientes.pdf is exempted from the row check because its expected row is the very patient the
  // filter removes.
  revisarReportes(dir, db, "Pacientes.pdf");

  EXPECT_EQ(entradasZip(dir.en("exportaciones/" + db + ".zip"), clave),
            (std::vector<std::string>{entradaRegistros(db, "Clinica.pdf"),
                                      entradaRegistros(db, "Medicos.pdf"),
                                      entradaRegistros(db, "Pacientes.pdf"), "SHA256SUMS.txt"}));
  extraerYComparar(dir, db, clave, "");
  sinRastroDeClave(dir, s, clave);
}

TEST_F(ExportarCorridasDB, ContrasenasLargasAbrenConLectoresAjenos) {
  // Each length is opened by a different reader: 99 bytes by 7zz and 200 by bsdtar.
  struct Caso {
    std::size_t bytes;
    bool conBsdtar;
  } casos[] = {{99, false}, {200, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.bytes);
    CarpetaTemporal dir;
    preparar(dir);
    // "ñ" takes two bytes in UTF-8. For 99 bytes the loop adds 49 of them (98) and, as 98 + 2
    // exceeds 99, closes with one "x"; for 200 it adds exactly 100.
    std::string clave;
    while (clave.size() < c.bytes) clave += clave.size() + 2 <= c.bytes ? "ñ" : "x";
    ASSERT_EQ(clave.size(), c.bytes);
    SalidaProceso s = correrExportar(dir, kBase, "agenda", clave);
    ASSERT_EQ(s.codigo, 0) << s.error;
    const std::string zip = "exportaciones/exportar_corridas.zip";
    if (c.conBsdtar) {
      // bsdtar -C changes into a folder that must already exist, whereas 7zz creates its output
      // folder.
      fs::create_directories(dir.en("extraido"));
      SalidaProceso x = ejecutar(
          "/usr/bin/env",
          {"LC_ALL=C.UTF-8", "bsdtar", "-x", "-C", "extraido", "--passphrase", clave, "-f", zip},
          dir.ruta());
      ASSERT_EQ(x.codigo, 0) << x.error;
      // Comparing the reports is enough: only agenda was requested, so the archive has no client
      // files.
      SalidaProceso d = ejecutar(
          "/usr/bin/diff",
          {"-r", "extraido/exportar_corridas_Registros", "exportaciones/" + std::string(kBase)},
          dir.ruta());
      EXPECT_EQ(d.codigo, 0) << d.salida << d.error;
    } else {
      extraerYComparar(dir, kBase, clave, "");
      // Con la clave sin su último byte, 7zz la rechaza.
      SalidaProceso t =
          ejecutar("/usr/bin/env", {"LC_ALL=C.UTF-8", "7zz", "t", "-p" + clave.substr(0, 98), zip},
                   dir.ruta());
      // The cut removes just the final "x" and leaves 49 whole letters. Rejecting it proves that
      // the last byte of the password counts and that nothing truncated it.
      EXPECT_NE(t.codigo, 0);
    }
    sinRastroDeClave(dir, s, clave);
  }
}

TEST_F(ExportarCorridasDB, SoloArchivosSinCarpetaDeCliente) {
  CarpetaTemporal dir;
  preparar(dir);
  SalidaProceso s = correrExportar(dir, kBase, "archivos", "p");
  ASSERT_EQ(s.codigo, 0) << s.error;
  std::vector<std::string> lineas = lineasBitacora(dir);
  // Start, connection, two for encryption, patient list, notice, ZIP and completion make eight.
  // The fixed indexes below depend on this count.
  ASSERT_EQ(lineas.size(), 8u) << ::testing::PrintToString(lineas);
  EXPECT_EQ(lineas[2], kSqlCifrado);
  EXPECT_EQ(lineas[3], kSinCifrado);
  EXPECT_TRUE(coincide(lineas[4], kSqlPacientes)) << lineas[4];
  // Sin carpeta del cliente, el aviso con las dos rutas buscadas antes del ZIP.
  EXPECT_TRUE(coincide(lineas[5],
                       "INFO  Sin carpeta de archivos del cliente: no existe "
                       "*/exportar_corridas ni */EXPORTAR_CORRIDAS; el ZIP no lleva "
                       "archivos del cliente"))
      << lineas[5];
  EXPECT_EQ(lineas[6], "INFO  Generando ZIP de exportación");

  nlohmann::json e = estatusJson(dir);
  // No client folder is passed, so the run must still end as COMPLETADO with a client weight of 0:
  // not finding the folder is not an error.
  revisarCifras(dir, e, kBase, "");
  EXPECT_EQ(e["peso_archivos_mb"], 0);
  EXPECT_EQ(e["peso_pdfs_mb"], 0);
  // The export folder is created even with nothing to put in it; is_empty would throw if it did
  // not exist.
  EXPECT_TRUE(fs::is_empty(dir.en("exportaciones/exportar_corridas")));
  // Un archivo sin reportes: solo su lista, vacía.
  EXPECT_EQ(entradasZip(dir.en("exportaciones/exportar_corridas.zip"), "p"),
            std::vector<std::string>{"SHA256SUMS.txt"});
}

// Una exportación lee toda la base en un mismo momento aunque la clínica siga trabajando.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ayuda/base_prueba.h"
#include "ayuda/bloqueo_tablas.h"
#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"

namespace fs = std::filesystem;

// Seeds one clinic, one doctor, one patient and one appointment, stalls a real export on held
// tables, alters all four tables, then lets it finish. Each PDF must show the seeded value and
// none of the later ones.
TEST(ExportacionInstantanea, CambiosHechosDuranteLaExportacionNoAparecenEnNingunReporte) {
  const std::string base = "prueba_instantanea_exp";
  crearClinicaPrueba(base);
  {
    // The seeding connection lives only in this block, so it is gone before the tables are held.
    ConexionDB db = conectarPrueba(base);
    for (const char* sql : {
             "INSERT INTO MEDICOS (CODIGOMEDICO, NOMBRE) VALUES (1, 'Ana')",
             "INSERT INTO CLINICA (CODIGOCLINICA, NOMBRECLINICA) VALUES (1, 'Matriz')",
             "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, APELLIDO_MATERNO) "
             "VALUES (10, 'Luis', 'Pérez', 'Gómez')",
             "INSERT INTO D_AGENDA (CODIGOPACIENTE, CODIGOMEDICO, SUCURSAL) VALUES (10, 1, 1)",
         })
      sqlPrueba(db, sql);
  }
  CarpetaTemporal dir;
  fs::create_directory_symlink(dirFuente() + "/assets", dir.en("assets"));
  escribirArchivo(dir.en("config.json"), configPrueba(",\"limite_memoria_mb\": 0"));
  // La exportación queda detenida en su primera lectura mientras la prueba tiene las tablas;
  // sus cambios llegan después de la instantánea y antes de cualquier lectura.
  BloqueoTablas bloqueo(base, {"MEDICOS", "CLINICA", "PACIENTE", "D_AGENDA"});
  ProcesoEnCurso p(
      {"-accion", "exportar", "-db", base, "-modulos", "general,agenda", "-password", "pw"},
      dir.ruta());
  // Without this wait the changes could land before the export had begun reading, and old values
  // would prove nothing.
  ASSERT_TRUE(bloqueo.esperarQueAlguienEspere());
  // Read while the export is still stalled, so the log line proves it had connected before the
  // first change.
  ASSERT_NE(leerArchivo(dir.en("exportaciones/exportacion.log"))
                .find("Conexión a la base de datos establecida"),
            std::string::npos);
  // Patient 10 becomes 'Cambiado', so a late read would lose 'Luis' and show the new name. Patient
  // 11 gets an appointment too, so the agenda report has its own row to leak.
  for (const char* sql : {
           "INSERT INTO MEDICOS (CODIGOMEDICO, NOMBRE) VALUES (2, 'Intrusa')",
           "UPDATE CLINICA SET NOMBRECLINICA = 'Renombrada' WHERE CODIGOCLINICA = 1",
           "UPDATE PACIENTE SET NOMBRE = 'Cambiado' WHERE CODIGOPACIENTE = 10",
           "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, APELLIDO_MATERNO) "
           "VALUES (11, 'Intruso', 'Pérez', 'Gómez')",
           "INSERT INTO D_AGENDA (CODIGOPACIENTE, CODIGOMEDICO, SUCURSAL) VALUES (11, 1, 1)",
       })
    bloqueo.ejecutar(sql);
  // Released only after the last change, because the export can read from here on.
  bloqueo.soltar();
  SalidaProceso r = p.esperar();
  // The PDFs below are worth reading only if the export succeeded.
  ASSERT_EQ(r.codigo, 0) << r.error;

  const std::string raiz = dir.en("exportaciones/" + base + "/");
  struct Caso {
    std::string archivo, esta;
  } casos[] = {{"Clinica.pdf", "Matriz"},
               {"Medicos.pdf", "Ana"},
               {"Pacientes.pdf", "Luis"},
               {"Agenda/CitasAgendadas.pdf", "Luis"}};
  for (const auto& c : casos) {
    std::string texto = textoPDF(raiz + c.archivo);
    EXPECT_NE(texto.find(c.esta), std::string::npos) << c.archivo << ": " << texto;
    // The absence check complements the one above: an inserted row would leave 'Ana' or 'Luis' in
    // place and pass it.
    for (const char* nuevo : {"Intrusa", "Renombrada", "Cambiado", "Intruso"})
      EXPECT_EQ(texto.find(nuevo), std::string::npos) << c.archivo << " muestra " << nuevo;
  }
  borrarBasePrueba(base);
}

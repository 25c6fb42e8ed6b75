// Una exportación lee toda la base en un mismo momento aunque la clínica siga trabajando.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ayuda/base_prueba.h"
#include "ayuda/pdf_herramientas.h"
#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"

namespace fs = std::filesystem;

TEST(ExportacionInstantanea, CambiosHechosDuranteLaExportacionNoAparecenEnNingunReporte) {
  const std::string base = "prueba_instantanea_exp";
  crearClinicaPrueba(base);
  {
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
  // La exportación se detiene tras conectar mientras exista el archivo de pausa.
  const std::string pausa = dir.en("pausa");
  escribirArchivo(pausa, "");
  setenv("EXPORTADOR_PAUSA_PRUEBA", pausa.c_str(), 1);
  ProcesoEnCurso p(
      {"-accion", "exportar", "-db", base, "-modulos", "general,agenda", "-password", "pw"},
      dir.ruta());
  unsetenv("EXPORTADOR_PAUSA_PRUEBA");
  ASSERT_TRUE(esperarHasta([&] {
    return leerArchivo(dir.en("exportaciones/exportacion.log"))
               .find("Conexión a la base de datos establecida") != std::string::npos;
  }));
  {
    ConexionDB db = conectarPrueba(base);
    for (const char* sql : {
             "INSERT INTO MEDICOS (CODIGOMEDICO, NOMBRE) VALUES (2, 'Intrusa')",
             "UPDATE CLINICA SET NOMBRECLINICA = 'Renombrada' WHERE CODIGOCLINICA = 1",
             "UPDATE PACIENTE SET NOMBRE = 'Cambiado' WHERE CODIGOPACIENTE = 10",
             "INSERT INTO PACIENTE (CODIGOPACIENTE, NOMBRE, APELLIDO_PATERNO, APELLIDO_MATERNO) "
             "VALUES (11, 'Intruso', 'Pérez', 'Gómez')",
             "INSERT INTO D_AGENDA (CODIGOPACIENTE, CODIGOMEDICO, SUCURSAL) VALUES (11, 1, 1)",
         })
      sqlPrueba(db, sql);
  }
  fs::remove(pausa);
  SalidaProceso r = p.esperar();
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
    for (const char* nuevo : {"Intrusa", "Renombrada", "Cambiado", "Intruso"})
      EXPECT_EQ(texto.find(nuevo), std::string::npos) << c.archivo << " muestra " << nuevo;
  }
  borrarBasePrueba(base);
}

// Una exportación viva a la que alguien le borra el archivo del candado sigue a la vista por su
// base anunciada: estatus no la da por muerta, otra exportación no empieza y eliminar no borra lo
// suyo. No usa MariaDB: la exportación espera a un servidor mudo.
#include <gtest/gtest.h>

#include <filesystem>

#include "ayuda/exportacion_muda.h"
#include "ayuda/patron.h"

namespace fs = std::filesystem;

namespace {

using CandadoBorrado = ExportacionMuda;

}  // namespace

TEST_F(CandadoBorrado, LaExportacionSinSuArchivoDeCandadoSigueViva) {
  if (!escuchar("127.0.0.41", 20)) GTEST_SKIP() << "no se puede escuchar en 127.0.0.41:3306";
  fs::create_directories(ex("clinica_a"));
  escribirArchivo(ex("clinica_a/Clinica.pdf"), "%PDF de la corrida anterior");
  auto a = exportarColgado({"-password", "pw"});
  ASSERT_TRUE(esperarHasta(
      [&] { return leerArchivo(ex("exportacion.log")).find("Iniciando") != std::string::npos; }));
  const std::string estatusA = estatus();
  const std::string logA = leerArchivo(ex("exportacion.log"));
  ASSERT_NE(estatusA.find("EN_PROCESO"), std::string::npos);
  ASSERT_TRUE(fs::remove(ex(".exportacion.candado")));

  SalidaProceso st = ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  EXPECT_EQ(st.codigo, 0) << st.error;
  EXPECT_NE(st.salida.find("\"estatus\": \"EN_PROCESO\""), std::string::npos) << st.salida;
  EXPECT_EQ(estatus(), estatusA);

  SalidaProceso b = ejecutarExportador(
      {"-accion", "exportar", "-db", "clinica_b", "-modulos", "general", "-password", "pw"},
      dir.ruta());
  EXPECT_EQ(b.codigo, 1);
  EXPECT_TRUE(coincide(
      b.error, "####/##/## ##:##:## ya hay una exportación en curso en esta carpeta de trabajo\n"))
      << b.error;
  EXPECT_EQ(estatus(), estatusA);
  EXPECT_EQ(leerArchivo(ex("exportacion.log")), logA);

  SalidaProceso el = ejecutarExportador({"-accion", "eliminar", "-db", "clinica_a"}, dir.ruta());
  EXPECT_EQ(el.codigo, 1);
  EXPECT_TRUE(coincide(el.error, "####/##/## ##:##:## la base clinica_a se está exportando*\n"))
      << el.error;
  EXPECT_TRUE(fs::exists(ex("clinica_a/Clinica.pdf")));

  // Con el candado de mantenimiento inservible, estatus decide por la exportación viva.
  fs::remove(ex(".mantenimiento.candado"));
  fs::create_directories(ex(".mantenimiento.candado"));
  SalidaProceso st2 = ejecutarExportador({"-accion", "estatus"}, dir.ruta());
  EXPECT_EQ(st2.codigo, 0) << st2.error;
  EXPECT_EQ(st2.salida, st.salida);
  EXPECT_EQ(st2.error, "");
  EXPECT_TRUE(a->vivo());
}

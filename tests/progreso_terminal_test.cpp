// Línea de avance en la terminal: su texto a partir de los registros de estatus, el límite de diez
// dibujos por segundo, el borrado y la línea final (con un reloj de prueba, sin terminal).
#include <gtest/gtest.h>

#include <atomic>

#include "run/linea_progreso.h"
#include "run/progreso_terminal.h"

using namespace std::chrono_literals;

namespace {

Estatus registro(const std::string& mensaje, std::int64_t total = 0, double progreso = 0) {
  Estatus e;
  e.DB = "clinica1";
  e.Estatus = EstadoExportacion::EnProceso;
  e.Mensaje = mensaje;
  e.PacientesTotal = total;
  e.Progreso = progreso;
  return e;
}

const RelojProgreso::time_point t0{};

}  // namespace

TEST(LineaProgreso, EtapaYPacientesSalenDelMensaje) {
  struct Caso {
    std::string mensaje;
    std::int64_t totalRegistro;
    std::string etapa;
    std::int64_t hechos, total;
  } casos[] = {
      {"Exportando pacientes (3/10)", 10, "Exportando pacientes", 3, 10},
      {"Exportando pacientes (1000/1000)", 1000, "Exportando pacientes", 1000, 1000},
      {"Exportando clínica", 0, "Exportando clínica", 0, 0},
      {"Comprimiendo ZIP", 7, "Comprimiendo ZIP", 0, 7},
      {"Iniciando", 0, "Iniciando", 0, 0},
      // un paréntesis que no es un conteo queda en la etapa
      {"Error (x/2)", 0, "Error (x/2)", 0, 0},
      {"Error (3/)", 0, "Error (3/)", 0, 0},
      {"Error (3/4) de más", 0, "Error (3/4) de más", 0, 0},
      {"(3/4)", 0, "(3/4)", 0, 0},
  };
  for (const auto& c : casos) {
    AvanceExportacion a = avanceDe(registro(c.mensaje, c.totalRegistro));
    EXPECT_EQ(a.etapa, c.etapa) << c.mensaje;
    EXPECT_EQ(a.hechos, c.hechos) << c.mensaje;
    EXPECT_EQ(a.total, c.total) << c.mensaje;
  }
}

TEST(LineaProgreso, DuracionesYEstimacion) {
  struct Dur {
    std::chrono::seconds s;
    std::string texto;
  } duraciones[] = {{0s, "00:00"},    {59s, "00:59"},     {61s, "01:01"},
                    {3599s, "59:59"}, {3600s, "1:00:00"}, {36061s, "10:01:01"}};
  for (const auto& d : duraciones) EXPECT_EQ(textoDuracion(d.s), d.texto) << d.s.count();

  // 30 s para 3 de 10: faltan 70 s
  EXPECT_EQ(estimarFaltante(30s, 3, 10), std::optional<std::chrono::seconds>(70s));
  EXPECT_EQ(estimarFaltante(30s, 10, 10), std::optional<std::chrono::seconds>(0s));
  EXPECT_EQ(estimarFaltante(30s, 0, 10), std::nullopt);
  EXPECT_EQ(estimarFaltante(30s, 11, 10), std::nullopt);
}

TEST(LineaProgreso, LineaConEtapaPorcentajePacientesYTiempos) {
  AvanceExportacion a{"Exportando pacientes", 33.33, 1, 3};
  EXPECT_EQ(lineaProgreso(a, 65s, 130s),
            "Exportando pacientes · 33.3 % · pacientes 1/3 · 01:05 · faltan 02:10");
  EXPECT_EQ(lineaProgreso({"Exportando agenda", 100, 0, 3}, 3700s, std::nullopt),
            "Exportando agenda · 100.0 % · pacientes 0/3 · 1:01:40 · faltan --:--");
}

TEST(LineaProgreso, SinPacientesEnLaCorridaNoLosNombra) {
  EXPECT_EQ(lineaProgreso({"Exportando agenda", 50, 0, 0}, 5s, std::nullopt),
            "Exportando agenda · 50.0 % · 00:05 · faltan --:--");
}

TEST(LineaProgreso, SiNoCabeQuitaCamposEnterosElMenosUtilPrimero) {
  const AvanceExportacion a{"Exportando pacientes", 33.33, 1, 3};
  struct Caso {
    std::size_t columnas;
    std::string linea;
  } casos[] = {
      {68, "Exportando pacientes · 33.3 % · pacientes 1/3 · 01:05 · faltan 02:10"},
      {67, "Exportando pacientes · 33.3 % · pacientes 1/3 · faltan 02:10"},
      {60, "Exportando pacientes · 33.3 % · pacientes 1/3 · faltan 02:10"},
      {59, "Exportando pacientes · pacientes 1/3 · faltan 02:10"},
      {40, "pacientes 1/3 · faltan 02:10"},
      {28, "pacientes 1/3 · faltan 02:10"},
      {20, "pacientes 1/3 · falt"},
  };
  for (const Caso& c : casos) {
    std::string l = lineaProgreso(a, 65s, 130s, c.columnas);
    EXPECT_EQ(l, c.linea) << c.columnas;
  }
}

TEST(LineaProgreso, ElArchivoMuestraSusMegabytesYSuPorcentaje) {
  const std::uint64_t MB = 1024 * 1024;
  struct Caso {
    std::uint64_t empacados, total;
    std::chrono::seconds transcurrido;
    std::optional<std::chrono::seconds> faltan;
    std::size_t columnas;
    std::string linea;
  } casos[] = {
      {0, 200 * MB, 65s, std::nullopt, 200,
       "Comprimiendo ZIP · 0.0 % · 0.0/200.0 MB · 01:05 · faltan --:--"},
      {50 * MB, 200 * MB, 3725s, 90s, 200,
       "Comprimiendo ZIP · 25.0 % · 50.0/200.0 MB · 1:02:05 · faltan 01:30"},
      // megabytes de 1,048,576 bytes, con un decimal
      {MB / 2, 3 * MB + MB / 4, 5s, 20s, 200,
       "Comprimiendo ZIP · 15.4 % · 0.5/3.2 MB · 00:05 · faltan 00:20"},
      {200 * MB, 200 * MB, 70s, 0s, 200,
       "Comprimiendo ZIP · 100.0 % · 200.0/200.0 MB · 01:10 · faltan 00:00"},
      // archivos que crecieron mientras se leían: el porcentaje no pasa de 100
      {210 * MB, 200 * MB, 70s, std::nullopt, 200,
       "Comprimiendo ZIP · 100.0 % · 210.0/200.0 MB · 01:10 · faltan --:--"},
      // nada que empacar
      {0, 0, 1s, std::nullopt, 200,
       "Comprimiendo ZIP · 100.0 % · 0.0/0.0 MB · 00:01 · faltan --:--"},
      // en una terminal angosta se quitan lo transcurrido, el porcentaje y la etapa, en ese orden
      {50 * MB, 200 * MB, 65s, 90s, 59, "Comprimiendo ZIP · 25.0 % · 50.0/200.0 MB · faltan 01:30"},
      {50 * MB, 200 * MB, 65s, 90s, 52, "Comprimiendo ZIP · 50.0/200.0 MB · faltan 01:30"},
      {50 * MB, 200 * MB, 65s, 90s, 40, "50.0/200.0 MB · faltan 01:30"},
      {50 * MB, 200 * MB, 65s, 90s, 20, "50.0/200.0 MB · falt"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(lineaArchivo("Comprimiendo ZIP", c.empacados, c.total, c.transcurrido, c.faltan,
                           c.columnas),
              c.linea)
        << c.empacados << "/" << c.total << " en " << c.columnas;
  }
}

TEST(LineaProgreso, RecortaPorCaracteresSinPartirLosAcentuados) {
  EXPECT_EQ(recortarColumnas("Exportando clínica", 13), "Exportando cl");
  EXPECT_EQ(recortarColumnas("Exportando clínica", 14), "Exportando clí");
  EXPECT_EQ(recortarColumnas("ññ", 1), "ñ");
  EXPECT_EQ(recortarColumnas("abc", 10), "abc");
}

TEST(PanelProgreso, ADiezDibujosPorSegundoAunqueElEstatusCambieCadaMilisegundo) {
  EntradaProgreso entrada;
  entrada.inicio = t0;
  PantallaProgreso pantalla;
  int dibujos = 0, registros = 0;
  // 3 s de corrida: un paciente por milisegundo y quien dibuja lo intenta tras cada uno
  const int total = 3000;
  registrarEstatus(entrada, registro("Exportando clínica", total), t0);
  for (int i = 1; i <= total; i++) {
    auto ahora = t0 + i * 1ms;
    registrarEstatus(
        entrada,
        registro("Exportando pacientes (" + std::to_string(i) + "/3000)", total, 100.0 * i / total),
        ahora);
    registros++;
    if (auto bytes = redibujar(pantalla, entrada, ahora, 200)) {
      dibujos++;
      EXPECT_EQ(bytes->front(), '\r');
      EXPECT_EQ(bytes->substr(bytes->size() - 3), "\x1b[K");
    }
  }
  EXPECT_EQ(registros, 3000);
  // uno al primer intento y luego uno cada 100 ms: 30 en 3 s
  EXPECT_EQ(dibujos, 30);
}

TEST(PanelProgreso, SoloRedibujaSiCambiaElTextoYCortaAlAncho) {
  EntradaProgreso entrada;
  entrada.inicio = t0;
  PantallaProgreso pantalla;
  registrarEstatus(entrada, registro("Exportando médicos"), t0);
  auto primero = redibujar(pantalla, entrada, t0, 200);
  ASSERT_TRUE(primero);
  // sin pacientes contados todavía, la línea no los nombra
  EXPECT_EQ(*primero, "\rExportando médicos · 0.0 % · 00:00 · faltan --:--\x1b[K");
  // mismo texto (mismo segundo): nada; al cambiar el segundo, otra vez
  EXPECT_FALSE(redibujar(pantalla, entrada, t0 + 500ms, 200));
  auto otro = redibujar(pantalla, entrada, t0 + 1s, 200);
  ASSERT_TRUE(otro);
  EXPECT_NE(otro->find("00:01"), std::string::npos);
  // en una terminal de 10 columnas la línea ocupa 9 (la última columna no salta de renglón)
  registrarEstatus(entrada, registro("Exportando lista de pacientes"), t0 + 2s);
  // y se quitan campos enteros antes de cortar lo que queda
  EXPECT_EQ(redibujar(pantalla, entrada, t0 + 2s, 10), "\rfaltan --\x1b[K");
}

TEST(PanelProgreso, EstimaLoQueFaltaDesdeElComienzoDelBucleDePacientes) {
  EntradaProgreso entrada;
  entrada.inicio = t0;
  PantallaProgreso pantalla;
  registrarEstatus(entrada, registro("Exportando clínica"), t0);
  // el bucle empieza a los 10 s (el registro con el total); 4 de 10 a los 30 s: faltan 30 s
  registrarEstatus(entrada, registro("Exportando lista de pacientes", 10), t0 + 10s);
  registrarEstatus(entrada, registro("Exportando pacientes (4/10)", 10, 40), t0 + 30s);
  auto linea = redibujar(pantalla, entrada, t0 + 30s, 200);
  ASSERT_TRUE(linea);
  EXPECT_EQ(*linea,
            "\rExportando pacientes · 40.0 % · pacientes 4/10 · 00:30 · faltan 00:30\x1b[K");
}

TEST(PanelProgreso, TrasLosPacientesLasEtapasConservanLosHechos) {
  EntradaProgreso entrada;
  entrada.inicio = t0;
  PantallaProgreso pantalla;
  registrarEstatus(entrada, registro("Exportando lista de pacientes", 3), t0);
  registrarEstatus(entrada, registro("Exportando pacientes (3/3)", 3, 100), t0 + 1s);
  registrarEstatus(entrada, registro("Comprimiendo ZIP", 3, 100), t0 + 2s);
  auto linea = redibujar(pantalla, entrada, t0 + 2s, 200);
  ASSERT_TRUE(linea);
  EXPECT_EQ(*linea, "\rComprimiendo ZIP · 100.0 % · pacientes 3/3 · 00:02 · faltan --:--\x1b[K");
}

TEST(PanelProgreso, DuranteElArchivoLeeElContadorYEstimaASuRitmo) {
  const std::uint64_t MB = 1024 * 1024;
  EntradaProgreso entrada;
  entrada.inicio = t0;
  PantallaProgreso pantalla;
  registrarEstatus(entrada, registro("Exportando pacientes (3/3)", 3, 100), t0 + 1s);
  registrarEstatus(entrada, registro("Comprimiendo ZIP", 3, 100), t0 + 10s);
  std::atomic<std::uint64_t> empacados{0};
  entrada.inicioArchivo = t0 + 10s;
  entrada.totalArchivo = 400 * MB;
  entrada.empacados = &empacados;
  auto linea = redibujar(pantalla, entrada, t0 + 10s, 200);
  ASSERT_TRUE(linea);
  EXPECT_EQ(*linea, "\rComprimiendo ZIP · 0.0 % · 0.0/400.0 MB · 00:10 · faltan --:--\x1b[K");
  // 100 MB en los 20 s desde que empezó el archivo (no desde el inicio): faltan 60 s
  empacados.store(100 * MB);
  linea = redibujar(pantalla, entrada, t0 + 30s, 200);
  ASSERT_TRUE(linea);
  EXPECT_EQ(*linea, "\rComprimiendo ZIP · 25.0 % · 100.0/400.0 MB · 00:30 · faltan 01:00\x1b[K");
  // el contador avanza sin ningún registro de estatus nuevo: la línea cambia igual
  empacados.store(400 * MB);
  linea = redibujar(pantalla, entrada, t0 + 30s + kIntervaloProgreso, 200);
  ASSERT_TRUE(linea);
  EXPECT_EQ(*linea, "\rComprimiendo ZIP · 100.0 % · 400.0/400.0 MB · 00:30 · faltan 00:00\x1b[K");
}

// Completada, la línea no se redibuja (tampoco la del archivo, con su contador todavía puesto):
// lo siguiente en la terminal es la línea final.
TEST(PanelProgreso, UnaCorridaCompletadaNoSeRedibujaAntesDeLaLineaFinal) {
  EntradaProgreso entrada;
  entrada.inicio = t0;
  PantallaProgreso pantalla;
  registrarEstatus(entrada, registro("Comprimiendo ZIP", 3, 100), t0);
  std::atomic<std::uint64_t> empacados{1000};
  entrada.inicioArchivo = t0;
  entrada.totalArchivo = 1000;
  entrada.empacados = &empacados;
  ASSERT_TRUE(redibujar(pantalla, entrada, t0, 200));
  Estatus fin = registro("Exportación completada", 3, 100);
  fin.Estatus = EstadoExportacion::Completado;
  registrarEstatus(entrada, fin, t0 + 1s);
  EXPECT_FALSE(redibujar(pantalla, entrada, t0 + 1s, 200));
  EXPECT_EQ(borrarLinea(pantalla), "\r\x1b[K");
}

TEST(PanelProgreso, BorradoYLineaFinalConLaRutaDelArchivo) {
  EntradaProgreso entrada;
  entrada.inicio = t0;
  PantallaProgreso pantalla;
  EXPECT_EQ(borrarLinea(pantalla), "");  // nada en pantalla: nada que borrar
  ASSERT_TRUE(redibujar(pantalla, entrada, t0, 80));
  EXPECT_EQ(borrarLinea(pantalla), "\r\x1b[K");
  EXPECT_EQ(borrarLinea(pantalla), "");

  EXPECT_EQ(lineaFinal(entrada, "/srv/exportador"), "");  // sin completar, sin línea final
  Estatus fin = registro("Exportación completada", 3, 100);
  fin.Estatus = EstadoExportacion::Completado;
  fin.PesoZipMB = 12.5;
  fin.DuracionSegundos = 83.4;
  registrarEstatus(entrada, fin, t0 + 84s);
  EXPECT_EQ(lineaFinal(entrada, "/srv/exportador"),
            "Exportación completada en 01:23. Archivo: /srv/exportador/exportaciones/clinica1.zip "
            "(12.50 MB)\n");
}

TEST(PanelProgreso, UnaCorridaFallidaOApagadaNoSeDibuja) {
  EntradaProgreso entrada;
  entrada.inicio = t0;
  PantallaProgreso pantalla;
  Estatus error = registro("error conectando a MySQL: sin servidor");
  error.Estatus = EstadoExportacion::Error;
  registrarEstatus(entrada, error, t0);
  EXPECT_FALSE(redibujar(pantalla, entrada, t0, 80));

  EntradaProgreso bien;
  bien.inicio = t0;
  PantallaProgreso apagada;
  apagada.apagada = true;
  EXPECT_FALSE(redibujar(apagada, bien, t0 + 1s, 80));
}

TEST(LineaProgreso, SoloUnaTerminalConTermQueNoEsDumbRedibuja) {
  struct Caso {
    const char* term;
    bool redibuja;
  } casos[] = {{nullptr, false}, {"", false}, {"dumb", false}, {"xterm", true}, {"linux", true}};
  for (const Caso& c : casos)
    EXPECT_EQ(terminalRedibuja(c.term), c.redibuja) << (c.term ? c.term : "nullptr");
}

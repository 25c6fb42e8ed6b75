// Módulos: nombres, conjuntos y la lectura de -modulos para exportar y para el alcance.
#include "db/modulos.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected sets through agregar, so the order of the list doesn't matter and a repeated
// module counts once.
ConjuntoModulos conjunto(std::initializer_list<Modulo> modulos) {
  ConjuntoModulos c;
  for (Modulo m : modulos) c.agregar(m);
  return c;
}

// Tail shared by every expected error of validarModulos; it names the modules in the same order
// that the first test requires of kModulos.
const std::string kDisponibles = " (disponibles: general, expedientes, agenda, caja, archivos)";

}  // namespace

TEST(Modulos, NombresExactosDeIdaYVuelta) {
  const std::vector<std::pair<Modulo, std::string>> nombres = {{Modulo::General, "general"},
                                                               {Modulo::Expedientes, "expedientes"},
                                                               {Modulo::Agenda, "agenda"},
                                                               {Modulo::Caja, "caja"},
                                                               {Modulo::Archivos, "archivos"}};
  // Must stop the test on a mismatch, because the loop below indexes kModulos with positions from
  // this table.
  ASSERT_EQ(kModulos.size(), nombres.size());
  for (std::size_t i = 0; i < nombres.size(); ++i) {
    EXPECT_EQ(kModulos[i], nombres[i].first) << "orden fijo";
    EXPECT_EQ(nombreModulo(nombres[i].first), nombres[i].second);
    EXPECT_EQ(moduloDeNombre(nombres[i].second), nombres[i].first);
  }
  // The lookup is exact: case, surrounding blanks and a trailing comma all make it fail. Trimming
  // is left to validarModulos, which does accept " agenda".
  for (const char* otro : {"", "Caja", " caja", "caja ", "cajas", "general,"})
    EXPECT_EQ(moduloDeNombre(otro), std::nullopt) << otro;
}

TEST(Modulos, ConjuntoAgregaQuitaYCompara) {
  ConjuntoModulos c;
  for (Modulo m : kModulos) EXPECT_FALSE(c.contiene(m));
  c.agregar(Modulo::Caja);
  c.agregar(Modulo::Caja);
  c.agregar(Modulo::General);
  for (Modulo m : kModulos)
    EXPECT_EQ(c.contiene(m), m == Modulo::Caja || m == Modulo::General) << nombreModulo(m);
  c.quitar(Modulo::General);
  c.quitar(Modulo::Agenda);  // quitar uno que no está no cambia nada
  // Caja was added twice, yet the set equals one where it was added once, so repeats leave no
  // trace in the comparison.
  EXPECT_EQ(c, conjunto({Modulo::Caja}));
  EXPECT_NE(c, conjunto({Modulo::Agenda}));
  ConjuntoModulos todos = todosLosModulos();
  for (Modulo m : kModulos) EXPECT_TRUE(todos.contiene(m)) << nombreModulo(m);
}

TEST(Modulos, ValidarParaExportar) {
  // Blanks and tabs around a piece are dropped, and repeats and order are ignored. An empty list
  // is valid here and gives the empty set, whereas modulosAlcance turns it into all modules.
  struct Caso {
    std::vector<std::string> piezas;
    ConjuntoModulos esperado;
  } validos[] = {
      {{"general"}, conjunto({Modulo::General})},
      {{" agenda", "caja\t", "agenda"}, conjunto({Modulo::Agenda, Modulo::Caja})},
      {{"archivos", "expedientes", "general", "caja", "agenda"}, todosLosModulos()},
      {{}, ConjuntoModulos{}},
  };
  for (const Caso& c : validos) {
    Resultado<ConjuntoModulos> r = validarModulos(c.piezas);
    ASSERT_TRUE(r.ok()) << ::testing::PrintToString(c.piezas) << r.mensaje();
    EXPECT_EQ(r.valor(), c.esperado) << ::testing::PrintToString(c.piezas);
  }
  // The first invalid piece is the one reported: with "foo" and "bar" only "foo" appears. The
  // message quotes the piece already trimmed, with inner quotes and backslashes escaped.
  struct Falla {
    std::vector<std::string> piezas;
    std::string mensaje;
  } fallas[] = {
      {{"general", "foo", "bar"}, "módulo inválido: \"foo\"" + kDisponibles},
      {{"general", ""}, "módulo inválido: \"\"" + kDisponibles},
      {{"Caja"}, "módulo inválido: \"Caja\"" + kDisponibles},
      {{" ag\"en\\da "}, "módulo inválido: \"ag\\\"en\\\\da\"" + kDisponibles},
  };
  for (const Falla& f : fallas) {
    Resultado<ConjuntoModulos> r = validarModulos(f.piezas);
    ASSERT_FALSE(r.ok()) << ::testing::PrintToString(f.piezas);
    EXPECT_EQ(r.mensaje(), f.mensaje);
  }
}

TEST(Modulos, PedidosDelAlcance) {
  // This reading never fails: names that don't match exactly are skipped. " caja" is dropped
  // because nothing is trimmed, so only general remains in that case. No pieces means all modules,
  // but a single empty piece means none.
  struct Caso {
    std::vector<std::string> piezas;
    ConjuntoModulos esperado;
  } casos[] = {
      {{}, todosLosModulos()},
      {{""}, ConjuntoModulos{}},
      {{"general", "Agenda", "otro", " caja"}, conjunto({Modulo::General})},
      {{"caja", "archivos", "caja"}, conjunto({Modulo::Caja, Modulo::Archivos})},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(modulosAlcance(c.piezas), c.esperado) << ::testing::PrintToString(c.piezas);
}

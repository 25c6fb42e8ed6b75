// Armado del expediente sin base: diagnósticos, agrupación por orden, entradas simples, orden por
// fecha, fecha de las consultas, nombres de carpeta y archivos, y avance del bucle de pacientes.
#include <gtest/gtest.h>

#include <map>

#include "documentos/documento_expediente.h"
#include "documentos/nombres_paciente.h"
#include "expediente/agrupar_orden.h"
#include "expediente/diagnosticos.h"
#include "expediente/secciones.h"
#include "exportacion/pacientes.h"
#include "util/texto_unicode.h"

namespace {

// Shared by the diagnosis tests. DX12 is present with an empty description, while Z99, used below,
// is absent: both must print as the bare code. DX1 is also the start of DX12, so a lookup by
// prefix instead of by whole code would give the wrong text.
const DiccionarioDx kDicc = {
    {"A00", "Cólera"}, {"J00", "Rinofaringitis"}, {"DX12", ""}, {"DX1", "Personalizado uno"}};

}  // namespace

// A cell is split at commas, the pieces are trimmed, blank pieces are dropped and the rest is
// joined again with ", ". So "DX1,,A00" gives the pieces DX1, nothing and A00, and prints two
// diagnoses. Repeated codes stay repeated here, unlike in codigosUnicos.
TEST(Diagnosticos, FormatearCeldas) {
  struct Caso {
    std::string celda, esperado;
  } casos[] = {
      {"", ""},
      {"A00, DX12", "A00 - Cólera, DX12"},  // DX12 sin descripción: el código solo
      {"A00,J00", "A00 - Cólera, J00 - Rinofaringitis"},
      {" A00 , J00 ", "A00 - Cólera, J00 - Rinofaringitis"},
      {"dx1", "dx1"},  // la búsqueda distingue mayúsculas
      {"a00", "a00"},
      {"A00,A00", "A00 - Cólera, A00 - Cólera"},
      {", ,,  ,", ""},
      {"Z99", "Z99"},
      {"\u00a0A00\u2003", "A00 - Cólera"},  // blancos de Unicode
      {"DX1,,A00", "DX1 - Personalizado uno, A00 - Cólera"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(formatearDiagnosticos(kDicc, c.celda), c.esperado) << c.celda;
}

// Trimming has to come before the comparison: "DX1 " and "DX1" count as one code, placed where the
// first of them appeared. Case still separates "A00" from "a00", in line with the dictionary
// lookup.
TEST(Diagnosticos, CodigosUnicosRecortadosEnOrdenDeAparicion) {
  EXPECT_EQ(codigosUnicos({" A00", "DX1 ", "", "  ", "A00", "a00", "J00", "DX1"}),
            (std::vector<std::string>{"A00", "DX1", "a00", "J00"}));
  EXPECT_TRUE(codigosUnicos({"\u00a0", " ", ""}).empty());
}

// The line break at the end of the query text is replaced by a single space before the list, so a
// query gives the same result with or without it. A count of 3 yields "(?,?,?)", with no comma at
// the end.
TEST(Diagnosticos, UnMarcadorPorCodigo) {
  EXPECT_EQ(consultaConMarcadores("SELECT X FROM T WHERE C IN\n", 3),
            "SELECT X FROM T WHERE C IN (?,?,?)");
  EXPECT_EQ(consultaConMarcadores("SELECT X FROM T WHERE C IN", 1),
            "SELECT X FROM T WHERE C IN (?)");
}

TEST(Diagnosticos, ExpandirUsaUnDiccionarioPorLlamadaYRespetaElFiltro) {
  std::vector<Fila> filas = {
      {{"Respuesta", "A00, DX1"}, {"_tipo_respuesta", "X"}},
      {{"Respuesta", "J00,A00"}, {"_tipo_respuesta", "T"}},  // no es de diagnósticos
      {{"Respuesta", ""}, {"_tipo_respuesta", "X"}},
      {{"_tipo_respuesta", "X"}},  // sin la columna
      {{"Respuesta", " J00 ,, A00"}, {"_tipo_respuesta", "X"}},
  };
  int llamadas = 0;
  std::vector<std::string> pedidos;
  // Stands in for the database lookup and records what it was asked. It captures by reference, so
  // the second expansion below also raises llamadas; the count is checked before that happens.
  BuscadorDx buscar = [&](const std::vector<std::string>& codigos) {
    ++llamadas;
    pedidos = codigos;
    return kDicc;
  };
  expandirDiagnosticosCon(buscar, filas, "Respuesta", "_tipo_respuesta", "X");
  EXPECT_EQ(llamadas, 1);
  // The lookup receives the raw pieces, untrimmed: " J00 ,, A00" contributes " J00 ", "" and "
  // A00", and " A00" is not merged with "A00". Trimming and removing repeats is work for the
  // lookup side, which is what codigosUnicos does. The filtered-out row and the empty cell add
  // nothing.
  EXPECT_EQ(pedidos, (std::vector<std::string>{"A00", " DX1", " J00 ", "", " A00"}));
  EXPECT_EQ(filas[0].at("Respuesta"), "A00 - Cólera, DX1 - Personalizado uno");
  // The missing space after the comma shows that the row was left untouched; had it merely found
  // no descriptions, it would have been rewritten as "J00, A00".
  EXPECT_EQ(filas[1].at("Respuesta"), "J00,A00");
  EXPECT_EQ(filas[2].at("Respuesta"), "");
  // A row without the column must not gain an empty one, so the test asks with buscar, which gives
  // a null pointer for an absent column.
  EXPECT_EQ(filas[3].buscar("Respuesta"), nullptr);
  EXPECT_EQ(filas[4].at("Respuesta"), "J00 - Rinofaringitis, A00 - Cólera");

  // Sin filtro toman parte todas las filas.
  std::vector<Fila> notas = {{{"Diagnósticos", "A00"}}, {{"Diagnósticos", "J00"}}};
  // An empty filter column together with an empty value turns the filter off; these rows have no
  // type column at all.
  expandirDiagnosticosCon(buscar, notas, "Diagnósticos", "", "");
  EXPECT_EQ(notas[1].at("Diagnósticos"), "J00 - Rinofaringitis");
}

// "_detalle" splits the columns: those before it describe the order, those after it the line, and
// names starting with "_" are hidden on both sides. Rows are joined by "_id_orden" even when they
// are not adjacent, as with order 7 here. The order's own data come from its first row, so "otra"
// and "2099" in the third row are ignored.
TEST(AgruparPorOrden, OrdenesEnOrdenDePrimeraAparicionConSusLineas) {
  std::vector<std::string> cols = {"_id_orden", "Fecha",    "Médico", "_detalle",
                                   "Grupo",     "Análisis", "_sort"};
  std::vector<Fila> filas = {
      {{"_id_orden", "7"},
       {"Fecha", "f7"},
       {"Grupo", "Hematología"},
       {"Análisis", "Hb"},
       {"_sort", "2024-02-05 12:00:00"}},
      {{"_id_orden", "3"},
       {"Fecha", "f3"},
       {"Grupo", ""},
       {"Análisis", ""},
       {"_sort", "2024-01-20"}},
      {{"_id_orden", "7"},
       {"Fecha", "otra"},
       {"Grupo", "Serología"},
       {"Análisis", "VIH"},
       {"_sort", "2099"}},
  };
  Registros r = agruparPorOrden(cols, filas, "Orden de análisis clínicos");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].etiqueta, "Orden de análisis clínicos #7");
  EXPECT_EQ(r[0].fechaSort, "2024-02-05 12:00:00");
  EXPECT_EQ(r[0].cols, (std::vector<std::string>{"Fecha", "Médico"}));
  // Entries point into filas, so that vector must outlive them and must not reallocate while they
  // are in use.
  EXPECT_EQ(r[0].row, &filas[0]);  // la misma fila, no una copia
  // The title is "Listado de " plus the label in lower case, accented letters included.
  EXPECT_EQ(r[0].tituloTabla, "Listado de orden de análisis clínicos");
  EXPECT_FALSE(r[0].conSecciones);
  ASSERT_EQ(r[0].subRegistros.size(), 2u);
  // A subentry takes its label from the value of its first visible column, here "Grupo".
  EXPECT_EQ(r[0].subRegistros[0].etiqueta, "Hematología");
  EXPECT_EQ(r[0].subRegistros[1].etiqueta, "Serología");
  EXPECT_EQ(r[0].subRegistros[1].row, &filas[2]);
  EXPECT_EQ(r[0].subRegistros[1].cols, (std::vector<std::string>{"Grupo", "Análisis"}));
  // Subentries carry no sort key; they keep the order in which the query returned them.
  EXPECT_TRUE(r[0].subRegistros[1].fechaSort.empty());
  // Una orden sin líneas llega como una fila de detalle vacía: una subentrada vacía.
  EXPECT_EQ(r[1].etiqueta, "Orden de análisis clínicos #3");
  ASSERT_EQ(r[1].subRegistros.size(), 1u);
  EXPECT_EQ(r[1].subRegistros[0].etiqueta, "");
}

TEST(AgruparPorOrden, MarcadorSinColumnasDespuesYResultadosVacios) {
  std::vector<Fila> filas = {{{"_id_orden", "1"}, {"Sección", "S"}, {"_tipo_respuesta", "X"}}};
  Registros r = agruparPorOrden({"_id_orden", "Sección", "_detalle", "_tipo_respuesta"}, filas,
                                "Historia clínica");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cols, (std::vector<std::string>{"Sección"}));
  EXPECT_EQ(r[0].tituloTabla, "Listado de historia clínica");
  // The only column after the mark is hidden, so the row still produces a subentry, but one with
  // no columns and therefore an empty label.
  ASSERT_EQ(r[0].subRegistros.size(), 1u);
  EXPECT_TRUE(r[0].subRegistros[0].cols.empty());
  EXPECT_EQ(r[0].subRegistros[0].etiqueta, "");
  // Sin "_detalle" todo es de la orden; una etiqueta vacía se queda.
  Registros s = agruparPorOrden({"_id_orden", "A", ""}, filas, "Orden");
  EXPECT_EQ(s[0].cols, (std::vector<std::string>{"A", ""}));
  EXPECT_TRUE(agruparPorOrden({"_id_orden", "_detalle", "X"}, {}, "Orden").empty());
}

TEST(AgruparPorOrden, MuchasFilasIntercaladas) {
  std::vector<Fila> filas;
  // The rows of one order lie 1000 apart: order 5 gets rows 5, 1005 and 2005. Orders first appear
  // in numeric order, which is why position 999 holds order 999.
  for (int i = 0; i < 3000; ++i)
    filas.push_back({{"_id_orden", std::to_string(i % 1000)}, {"D", std::to_string(i)}});
  Registros r = agruparPorOrden({"_id_orden", "_detalle", "D"}, filas, "Orden");
  ASSERT_EQ(r.size(), 1000u);
  EXPECT_EQ(r[999].etiqueta, "Orden #999");
  ASSERT_EQ(r[5].subRegistros.size(), 3u);
  EXPECT_EQ(r[5].subRegistros[2].etiqueta, "2005");
}

TEST(RegistrosSimples, EtiquetaClaveYFilaSinCopia) {
  std::vector<std::string> cols = {"_id", "Vacuna", "_sort"};
  std::vector<Fila> filas = {{{"_id", "4"}, {"Vacuna", "BCG"}, {"_sort", "2024-02-05"}},
                             {{"_id", "O7"}, {"Vacuna", "Influenza"}, {"_sort", ""}},
                             {{"Vacuna", "sin id"}}};
  Registros r = registrosSimples(cols, filas, "Vacuna");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].etiqueta, "Vacuna #4");
  EXPECT_EQ(r[1].etiqueta, "Vacuna #O7");
  EXPECT_EQ(r[2].etiqueta, "Vacuna #");
  EXPECT_EQ(r[0].fechaSort, "2024-02-05");
  // Simple entries keep the full column list, "_id" and "_sort" included, whereas agruparPorOrden
  // removes the hidden names.
  EXPECT_EQ(r[1].cols, cols);
  EXPECT_EQ(r[1].row, &filas[1]);
  EXPECT_TRUE(r[0].subRegistros.empty());
  EXPECT_TRUE(r[0].tituloTabla.empty());
}

// Keys are compared as plain text in descending order, not parsed as dates. That puts "xyz" ahead
// of anything starting with "2", and the empty key, the smallest of all, at the end.
TEST(OrdenExpediente, MasNuevoPrimeroYSinFechaAlFinal) {
  Registros r(6);
  const char* claves[] = {"",    "2024-01-20 09:00:00", "2024-02-05 10:00:00",
                          "xyz", "2024-01-20 11:00:00", "2023-12-31 23:59:59"};
  for (int i = 0; i < 6; ++i) r[i].fechaSort = claves[i];
  ordenarRegistros(r);
  std::vector<std::string> orden;
  for (const auto& e : r) orden.push_back(e.fechaSort);
  EXPECT_EQ(orden, (std::vector<std::string>{"xyz", "2024-02-05 10:00:00", "2024-01-20 11:00:00",
                                             "2024-01-20 09:00:00", "2023-12-31 23:59:59", ""}));
}

TEST(OrdenExpediente, EmpatesConservanElOrdenDeClaseYDeConsulta) {
  // Entradas de las doce clases en el orden en que se arman, cuatro por clase, con solo tres
  // claves: casi todo empata. Dentro de cada clave queda el orden de la lista de entrada.
  const char* clases[] = {"Receta",
                          "Registro de crecimiento",
                          "Nota de evolución",
                          "Orden A",
                          "Orden G",
                          "Control prenatal",
                          "Vacuna",
                          "Imagen",
                          "Documento",
                          "Enlace",
                          "Formato",
                          "Historia clínica"};
  // The first two entries of each class share a key, so 24 of the 48 entries tie on the newest
  // date, 12 on the older one and 12 on the empty key. A sort that is not stable could mix the
  // classes.
  const char* claves[] = {"2024-05-01 10:00:00", "2024-05-01 10:00:00", "2024-04-30 08:00:00", ""};
  Registros r;
  for (const char* clase : clases) {
    for (int i = 0; i < 4; ++i) {
      registroExpediente e;
      e.etiqueta = std::string(clase) + " #" + std::to_string(i);
      e.fechaSort = claves[i];
      r.push_back(std::move(e));
    }
  }
  std::map<std::string, std::vector<std::string>> esperadoPorClave;
  // The expected order must be collected before ordenarRegistros rearranges r. The map only groups
  // the labels; the loop after it sets the order of the keys, since the map itself would go from
  // lowest to highest.
  for (const auto& e : r) esperadoPorClave[e.fechaSort].push_back(e.etiqueta);
  std::vector<std::string> esperado;
  for (const char* clave : {"2024-05-01 10:00:00", "2024-04-30 08:00:00", ""})
    for (const auto& etiqueta : esperadoPorClave[clave]) esperado.push_back(etiqueta);

  ordenarRegistros(r);
  std::vector<std::string> orden;
  for (const auto& e : r) orden.push_back(e.etiqueta);
  EXPECT_EQ(orden, esperado);
}

// The day is the first ten bytes of the key, whatever they hold: "2024-3-5 10" is cut to "2024-3-5
// 1". It is turned into day/month/year only if it is a real date in the full form, so 29 February
// passes for 2024 but not for 2023.
TEST(OrdenExpediente, DiaYFechaDeLaConsulta) {
  struct Caso {
    std::string clave, dia, fecha;
  } casos[] = {
      {"2024-03-05 10:00:00", "2024-03-05", "05/03/2024"},
      {"2024-02-29 00:00:00", "2024-02-29", "29/02/2024"},
      {"2023-02-29 00:00:00", "2023-02-29", "2023-02-29"},  // no existe: queda igual
      {"2024-13-01", "2024-13-01", "2024-13-01"},
      {"2024-00-10", "2024-00-10", "2024-00-10"},
      {"0000-01-01", "0000-01-01", "0000-01-01"},
      {"abcdefghijkl", "abcdefghij", "abcdefghij"},
      {"2024-3-5 10", "2024-3-5 1", "2024-3-5 1"},
      {"2024", "2024", "2024"},  // clave corta: toda es el día
      {"2024-01-2x", "2024-01-2x", "2024-01-2x"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(diaDeClave(c.clave), c.dia) << c.clave;
    EXPECT_EQ(fechaConsulta(diaDeClave(c.clave)), c.fecha) << c.clave;
  }
}

TEST(NombresPaciente, CarpetaYArchivosSiempreDentro) {
  using namespace std::string_literals;
  // The NUL cases need the "s" literals: a plain literal would end the string at the NUL and the
  // replacement by "-" would go untested. The slash and the colon are replaced too. A code of ".."
  // keeps its dots, because the text added after it makes it an ordinary file name rather than the
  // parent folder.
  struct Caso {
    std::string codigo, nombre, carpeta, expediente;
  } casos[] = {
      {"17", "Ana María / López: Hijo ", "17 - Ana María - López- Hijo", "c/17 - Expediente.pdf"},
      {"17", "", "17 - ", "c/17 - Expediente.pdf"},
      {"17", "  \u00a0José\t", "17 - José", "c/17 - Expediente.pdf"},
      {"a/b", "X", "a-b - X", "c/a-b - Expediente.pdf"},
      {"../..", "X", "..-.. - X", "c/..-.. - Expediente.pdf"},
      {"..", "..", ".. - ..", "c/.. - Expediente.pdf"},
      {".", "/", ". - -", "c/. - Expediente.pdf"},
      {"A\0B"s, "N\0x"s, "A-B - N-x", "c/A-B - Expediente.pdf"},
      {"Ñú-7", "Zoë", "Ñú-7 - Zoë", "c/Ñú-7 - Expediente.pdf"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(nombreCarpetaPaciente(c.codigo, c.nombre), c.carpeta) << c.codigo;
    EXPECT_EQ(rutaExpediente("c", c.codigo), c.expediente) << c.codigo;
    // 14 is the length of "Expediente.pdf", so both documents must share folder and prefix and
    // differ only in that last part.
    EXPECT_EQ(rutaCaja("c", c.codigo),
              c.expediente.substr(0, c.expediente.size() - 14) + "Caja.pdf");
  }
}

TEST(NombresPaciente, NombreLargoSeCortaSinPartirCaracteres) {
  std::string nombre;
  for (int i = 0; i < 200; ++i) nombre += "ñ";
  std::string carpeta = nombreCarpetaPaciente("12345", nombre);
  // The limit is 255 bytes, not characters. The prefix takes 8, leaving 247; "ñ" takes two, so 123
  // of them fit and the name ends at 254.
  EXPECT_LE(carpeta.size(), 255u);
  EXPECT_GE(carpeta.size(), 254u);
  EXPECT_EQ(carpeta.substr(0, 8), "12345 - ");
  EXPECT_EQ((carpeta.size() - 8) % 2, 0u);  // solo "ñ" enteras
}

TEST(NombresPaciente, CarpetaYaUsadaLlevaSufijo) {
  std::unordered_set<std::string> usados;
  struct Caso {
    std::string nombre, carpeta;
  } casos[] = {
      {"X-1 - Ana", "X-1 - Ana"},     {"X-1 - Ana", "X-1 - Ana (2)"},
      {"X-1 - Ana", "X-1 - Ana (3)"}, {"X-1 - Ana (2)", "X-1 - Ana (2) (2)"},
      {"X-2 - Ana", "X-2 - Ana"},     {"X-1 - Ana (4)", "X-1 - Ana (4)"},
      {"X-1 - Ana", "X-1 - Ana (5)"},
  };
  // Each call also stores the name it returns, so the cases depend on their order. In the last one
  // "(2)" and "(3)" were handed out earlier and "(4)" was taken by a literal name, which leaves
  // "(5)".
  for (const Caso& c : casos) EXPECT_EQ(nombreCarpetaDistinta(c.nombre, usados), c.carpeta);
  EXPECT_EQ(usados.size(), 7u);

  // Un nombre ya de 255 bytes se corta sin partir un carácter para que quepa el sufijo.
  const std::string largo = "7 - " + std::string(246, 'x') + "ñxxx";
  ASSERT_EQ(largo.size(), 255u);
  EXPECT_EQ(nombreCarpetaDistinta(largo, usados), largo);
  // The suffix takes 4 bytes, leaving 251, but byte 251 is the first half of "ñ", so the cut falls
  // back to 250. The next call cuts the original name again instead of adding to the one ending in
  // "(2)".
  EXPECT_EQ(nombreCarpetaDistinta(largo, usados), "7 - " + std::string(246, 'x') + " (2)");
  EXPECT_EQ(nombreCarpetaDistinta(largo, usados), "7 - " + std::string(246, 'x') + " (3)");
}

// The index starts at zero and the patient it names counts as done: index 0 of 8 gives 12.5, and
// the last index gives exactly 100. The values are compared for equality, so the rounding must
// produce the same double as the literal.
TEST(BuclePacientes, AvanceConDosDecimales) {
  auto avances = [](std::size_t total) {
    std::vector<double> v;
    for (std::size_t i = 0; i < total; ++i) v.push_back(progresoPacientes(i, total));
    return v;
  };
  EXPECT_EQ(avances(1), (std::vector<double>{100}));
  EXPECT_EQ(avances(3), (std::vector<double>{33.33, 66.67, 100}));
  EXPECT_EQ(avances(7), (std::vector<double>{14.29, 28.57, 42.86, 57.14, 71.43, 85.71, 100}));
  EXPECT_EQ(progresoPacientes(0, 8), 12.5);
  EXPECT_EQ(progresoPacientes(2, 8), 37.5);
}

TEST(TextoUnicode, RecorteYMinusculas) {
  EXPECT_EQ(recortarBlancosUnicode("\u3000 a b\u00a0\n"), "a b");
  EXPECT_EQ(recortarBlancosUnicode("\u200b"), "\u200b");  // espacio de ancho cero: no es blanco
  // A byte that is not valid UTF-8 is neither blank nor an error: it stays as it is and the blanks
  // around it are still removed. Lowercasing treats it the same way and goes on with the letters
  // after it.
  EXPECT_EQ(recortarBlancosUnicode(" \xff "), "\xff");
  EXPECT_EQ(recortarBlancosUnicode("   "), "");
  EXPECT_EQ(minusculasUnicode("Orden de ANÁLISIS Clínicos ÑÜ"), "orden de análisis clínicos ñü");
  EXPECT_EQ(minusculasUnicode("A\xffZ"), "a\xffz");
}

/*
 * Turns comma-separated diagnosis codes in result cells into text with their descriptions. Codes
 * are first collected from the rows, then trimmed, deduplicated and looked up in two catalogs, and
 * finally the cells are rewritten from the resulting dictionary. Collecting and describing are
 * separate steps, so one dictionary can serve several sets of rows. Collecting must come first,
 * because describing replaces the codes in the cells.
 */
#include "expediente/diagnosticos.h"

#include <algorithm>
#include <unordered_set>

#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "util/texto_unicode.h"

namespace {

// Códigos por sentencia del catálogo: una lista larga va en varias.
const std::size_t kCodigosPorConsulta = 1000;

// Llama fn con cada pieza de texto entre comas, también las vacías.
template <class Fn>
void porCadaPieza(const std::string& texto, Fn fn) {
  // "A,,B" gives "A", "" and "B", and an empty text gives one empty piece. A trailing comma leaves
  // ini equal to the size, which substr accepts, and yields a last empty piece. The pieces are
  // views into texto and are valid only while it is.
  std::size_t ini = 0;
  while (true) {
    std::size_t coma = texto.find(',', ini);
    fn(std::string_view(texto).substr(ini, coma == std::string::npos ? coma : coma - ini));
    if (coma == std::string::npos) return;
    ini = coma + 1;
  }
}

// The prefix decides which catalog is asked and is case sensitive: "DX01" goes to the personalized
// one, "dx01" to CIE10.
bool esPersonalizado(const std::string& codigo) {
  return codigo.size() >= 2 && codigo[0] == 'D' && codigo[1] == 'X';
}

// Corre la consulta del catálogo con los códigos y pasa sus descripciones no vacías a dicc.
Estado consultarCatalogo(ConexionDB& db, const char* nombre,
                         const std::vector<std::string>& codigos, DiccionarioDx& dicc) {
  // 2500 codes run as 0-1000, 1000-2000 and 2000-2500, the last with 500 markers. With no codes
  // the loop does not run and no statement is sent.
  for (std::size_t ini = 0; ini < codigos.size(); ini += kCodigosPorConsulta) {
    const std::size_t fin = std::min(codigos.size(), ini + kCodigosPorConsulta);
    std::vector<ArgumentoSQL> args(codigos.begin() + static_cast<std::ptrdiff_t>(ini),
                                   codigos.begin() + static_cast<std::ptrdiff_t>(fin));
    Resultado<ResultadoConsulta> rc =
        ejecutarQueryResultado(db, consultaConMarcadores(textoQuery(nombre), fin - ini), args);
    if (!rc) return rc.error();
    for (const Fila& f : rc.valor().rows) {
      const std::string& descripcion = celdaDe(f, "DESCRIPCION");
      // Assignment overwrites, so a later row with the same code replaces the earlier description.
      if (!descripcion.empty()) dicc[celdaDe(f, "CODIGO")] = descripcion;
    }
  }
  return exito();
}

// La fila toma parte si no hay filtro o si su celda del filtro es exactamente el valor.
bool participa(const Fila& f, const std::string& filtroCol, const std::string& filtroVal) {
  return filtroCol.empty() || celdaDe(f, filtroCol) == filtroVal;
}

}  // namespace

std::vector<std::string> codigosUnicos(const std::vector<std::string>& codigos) {
  std::vector<std::string> unicos;
  // Holds views into codigos instead of copies, so the input must not change during the loop.
  std::unordered_set<std::string_view> vistos;
  for (const std::string& c : codigos) {
    std::string_view recortado = recortarBlancosUnicode(c);
    // insert reports whether the code is new, so the first appearance sets the order. "E11 ", "
    // E11" and "" leave a single "E11".
    if (recortado.empty() || !vistos.insert(recortado).second) continue;
    unicos.emplace_back(recortado);
  }
  return unicos;
}

// Base must end where a list in parentheses can follow. Trailing newlines and spaces are dropped,
// and n = 3 adds " (?,?,?)". n must match the number of arguments bound; the caller here always
// passes at least 1.
std::string consultaConMarcadores(const std::string& base, std::size_t n) {
  std::string texto = base;
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' ')) texto.pop_back();
  texto += " (";
  for (std::size_t i = 0; i < n; ++i) texto += i ? ",?" : "?";
  texto += ")";
  return texto;
}

Resultado<DiccionarioDx> diccionarioDiagnosticos(ConexionDB& db,
                                                 const std::vector<std::string>& codigos) {
  DiccionarioDx dicc;
  std::vector<std::string> cie10, personalizados;
  for (std::string& c : codigosUnicos(codigos))
    (esPersonalizado(c) ? personalizados : cie10).push_back(std::move(c));
  // El catálogo de la clínica va después: su descripción gana si ambos tienen el código.
  if (Estado e = consultarCatalogo(db, "diagnosticosCIE10", cie10, dicc); !e) return e.error();
  if (Estado e = consultarCatalogo(db, "diagnosticosPersonalizados", personalizados, dicc); !e)
    return e.error();
  return dicc;
}

std::string formatearDiagnosticos(const DiccionarioDx& diccDx, const std::string& codigosStr) {
  std::string salida;
  porCadaPieza(codigosStr, [&](std::string_view pieza) {
    std::string codigo(recortarBlancosUnicode(pieza));
    if (codigo.empty()) return;
    // Testing the output rather than a position keeps skipped empty pieces from leaving stray
    // commas. With only E11 described as "Diabetes", "E11, ,J45" becomes "E11 - Diabetes, J45".
    // Repeated codes are kept.
    if (!salida.empty()) salida += ", ";
    salida += codigo;
    auto it = diccDx.find(codigo);
    if (it != diccDx.end() && !it->second.empty()) salida += " - " + it->second;
  });
  return salida;
}

void juntarCodigos(const std::vector<Fila>& rows, const std::string& columna,
                   const std::string& filtroCol, const std::string& filtroVal,
                   std::vector<std::string>& codigos) {
  for (const Fila& f : rows) {
    if (!participa(f, filtroCol, filtroVal)) continue;
    const std::string& celda = celdaDe(f, columna);
    if (celda.empty()) continue;
    // Appends without clearing, so several calls can build one list. The pieces go in untrimmed
    // and repeated; codigosUnicos cleans them before the lookup.
    porCadaPieza(celda, [&](std::string_view pieza) { codigos.emplace_back(pieza); });
  }
}

void expandirDiagnosticosCon(const BuscadorDx& buscar, std::vector<Fila>& rows,
                             const std::string& columna, const std::string& filtroCol,
                             const std::string& filtroVal) {
  std::vector<std::string> codigos;
  juntarCodigos(rows, columna, filtroCol, filtroVal, codigos);
  describirDiagnosticos(buscar(codigos), rows, columna, filtroCol, filtroVal);
}

void describirDiagnosticos(const DiccionarioDx& dicc, std::vector<Fila>& rows,
                           const std::string& columna, const std::string& filtroCol,
                           const std::string& filtroVal) {
  for (Fila& f : rows) {
    if (!participa(f, filtroCol, filtroVal)) continue;
    const std::string* celda = f.buscar(columna);
    // Run this once per cell: a second pass would take "E11 - Diabetes" as a code and not find it.
    // A missing column is left alone.
    if (celda && !celda->empty()) f[columna] = formatearDiagnosticos(dicc, *celda);
  }
}

Estado expandirDiagnosticos(ConexionDB& db, std::vector<Fila>& rows, const std::string& columna,
                            const std::string& filtroCol, const std::string& filtroVal) {
  Estado estado = exito();
  expandirDiagnosticosCon(
      [&](const std::vector<std::string>& codigos) {
        Resultado<DiccionarioDx> dicc = diccionarioDiagnosticos(db, codigos);
        if (!dicc) {
          // The callback can return only a dictionary, so the error leaves through estado. The
          // empty dictionary lets the pass finish: cells keep their codes, trimmed and rejoined
          // with ", ", without descriptions.
          estado = dicc.error();
          return DiccionarioDx{};
        }
        return std::move(dicc).valor();
      },
      rows, columna, filtroCol, filtroVal);
  return estado;
}

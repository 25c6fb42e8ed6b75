/*
 * Runs one base query for a batch of patient codes and hands each row to its patient. Codes that
 * can be told apart by their bytes share one statement; the others go one code at a time, and so
 * do the shared ones when a row comes back whose code matches none of them exactly. Both passes
 * fill one vector, indexed like the input codes, and charge the rows to the caller's MedidaLote,
 * whose excess flag ends the work early.
 */
#include "db/consulta_lote.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "db/ejecutor.h"

namespace {

// Matched literally, so the query must write its lists with this exact case and spacing.
// consultaDeLote and listasDeLote both search for it, which keeps markers and arguments in step.
const std::string kLista = "IN (?)";

bool asciiImprimible(const std::string& s) {
  for (char c : s) {
    // A byte above 0x7f is rejected whether char is signed (it is negative, so below 0x20) or
    // unsigned (above 0x7e).
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// El código sin blancos finales y en mayúsculas de ASCII.
std::string plegado(const std::string& s) {
  std::string r = s;
  while (!r.empty() && r.back() == ' ') r.pop_back();
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

std::size_t bytesDeFila(const Fila& f) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < f.size(); ++i) n += sizeof(std::string) + f.texto(i).size();
  return n;
}

// Los argumentos de la sentencia: la lista de códigos, completada repitiendo el primero, una vez
// por cada lista del texto.
std::vector<ArgumentoSQL> argumentos(const std::vector<std::string>& lista, std::size_t marcadores,
                                     std::size_t listas) {
  std::vector<ArgumentoSQL> args;
  args.reserve(marcadores * listas);
  for (std::size_t l = 0; l < listas; ++l) {
    // With codes A and B, 4 markers and 2 lists the arguments are A,B,A,A,A,B,A,A. Repeating a
    // value inside IN adds no rows. lista must not be empty, because front() is the filler.
    for (std::size_t i = 0; i < marcadores; ++i)
      args.emplace_back(i < lista.size() ? lista[i] : lista.front());
  }
  return args;
}

void guardar(MedidaLote& medida, bool variosPacientes, Fila f, ResultadoConsulta& destino) {
  medida.bytes += bytesDeFila(f);
  // The row is charged before the test, so the one that crosses the limit is not stored either.
  if (variosPacientes && medida.bytes > medida.tope) medida.excedido = true;
  if (!medida.excedido) destino.rows.push_back(std::move(f));
}

}  // namespace

std::string consultaDeLote(const std::string& texto, std::size_t n) {
  std::string lista = "IN (";
  for (std::size_t i = 0; i < n; ++i) lista += i ? ",?" : "?";
  lista += ")";
  std::string r;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = texto.find(kLista, i);
    if (j == std::string::npos) break;
    r.append(texto, i, j - i);
    r += lista;
    i = j + kLista.size();
  }
  r.append(texto, i, std::string::npos);
  return r;
}

std::size_t listasDeLote(const std::string& texto) {
  std::size_t n = 0;
  for (std::size_t j = texto.find(kLista); j != std::string::npos; j = texto.find(kLista, j + 1))
    ++n;
  return n;
}

std::vector<bool> codigosRepartibles(const std::vector<std::string>& lote) {
  // Plegado → primer código distinto con ese plegado; los plegados con dos códigos distintos.
  std::vector<std::string> plegados;
  plegados.reserve(lote.size());
  std::unordered_map<std::string, const std::string*> primero;
  std::unordered_set<std::string> parecidos;
  for (const std::string& codigo : lote) {
    plegados.push_back(plegado(codigo));
    auto [it, nuevo] = primero.try_emplace(plegados.back(), &codigo);
    // Exact repeats are fine; "ab1" and "AB1 " both fold to "AB1" and, being different, mark that
    // fold.
    if (!nuevo && *it->second != codigo) parecidos.insert(plegados.back());
  }
  std::vector<bool> r(lote.size());
  // A second pass is needed because a later code can disqualify an earlier one.
  for (std::size_t i = 0; i < lote.size(); ++i)
    r[i] = asciiImprimible(lote[i]) && !parecidos.count(plegados[i]);
  return r;
}

Resultado<std::vector<ResultadoConsulta>> consultarLote(ConexionDB& db, const std::string& base,
                                                        const std::vector<std::string>& codigos,
                                                        std::size_t marcadores,
                                                        MedidaLote& medida) {
  if (codigos.empty() || codigos.size() > marcadores)
    return Error{"un lote de " + std::to_string(codigos.size()) + " pacientes con " +
                 std::to_string(marcadores) + " marcadores"};
  // The list has marcadores places even for a smaller batch, so the text stays the same and the
  // statement cached by ejecutarQueryPorFilas is reused.
  const std::string texto = consultaDeLote(base, marcadores);
  const std::size_t listas = listasDeLote(base);
  const bool variosPacientes = codigos.size() > 1;
  std::vector<ResultadoConsulta> r(codigos.size());

  // Código → pacientes del lote con ese código (un código puede venir dos veces).
  std::unordered_map<std::string, std::vector<std::size_t>> repartibles;
  std::vector<std::string> lista;  // los códigos repartibles distintos, en orden
  std::vector<std::size_t> sueltos;
  const std::vector<bool> repartible = codigosRepartibles(codigos);
  for (std::size_t i = 0; i < codigos.size(); ++i) {
    if (!repartible[i]) {
      sueltos.push_back(i);
      continue;
    }
    auto [it, nuevo] = repartibles.try_emplace(codigos[i]);
    if (nuevo) lista.push_back(codigos[i]);
    it->second.push_back(i);
  }

  if (!lista.empty()) {
    const std::size_t antes = medida.bytes;
    bool ajena = false;  // una fila sin paciente de código idéntico
    // La columna "_codigo", buscada una vez por sentencia y no en cada fila.
    std::optional<std::size_t> columnaCodigo;
    ReceptorFilas receptor{[&](const std::vector<std::string>& cols) {
                             for (const auto& [codigo, pacientes] : repartibles) {
                               for (std::size_t i : pacientes) r[i].cols = cols;
                             }
                             auto c = std::find(cols.begin(), cols.end(), "_codigo");
                             if (c != cols.end())
                               columnaCodigo = static_cast<std::size_t>(c - cols.begin());
                           },
                           [&](Fila f) {
                             // The receiver cannot stop the reading, so rows that are no longer
                             // wanted are just dropped.
                             if (ajena || medida.excedido) return;
                             auto it = repartibles.find(columnaCodigo ? f.texto(*columnaCodigo)
                                                                      : celdaDe(f, "_codigo"));
                             if (it == repartibles.end()) {
                               ajena = true;
                               return;
                             }
                             // Patients after the first get copies; the first one gets the moved
                             // row last, since nothing may read f after the move.
                             for (std::size_t k = 1; k < it->second.size(); ++k)
                               guardar(medida, variosPacientes, f, r[it->second[k]]);
                             guardar(medida, variosPacientes, std::move(f), r[it->second.front()]);
                           }};
    if (Estado e =
            ejecutarQueryPorFilas(db, texto, argumentos(lista, marcadores, listas), receptor);
        !e)
      return e.error();
    if (medida.excedido) return r;
    // One unmatched row puts the whole split in doubt: the rows handed out are thrown away, their
    // bytes are taken off and these patients join the single runs.
    if (ajena) {
      medida.bytes = antes;
      for (const auto& [codigo, pacientes] : repartibles) {
        for (std::size_t i : pacientes) {
          r[i].rows.clear();
          sueltos.push_back(i);
        }
      }
    }
  }

  // The map gives its patients in no fixed order; sorting makes the single statements run in the
  // order of codigos.
  std::sort(sueltos.begin(), sueltos.end());
  for (std::size_t i : sueltos) {
    ReceptorFilas receptor{[&](const std::vector<std::string>& cols) { r[i].cols = cols; },
                           [&](Fila f) { guardar(medida, variosPacientes, std::move(f), r[i]); }};
    // One code fills every place, so the rows need no check of "_codigo".
    if (Estado e = ejecutarQueryPorFilas(db, texto, argumentos({codigos[i]}, marcadores, listas),
                                         receptor);
        !e)
      return e.error();
    if (medida.excedido) return r;
  }
  return r;
}

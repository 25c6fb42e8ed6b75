/*
 * Runs prepared statements on a MySQL connection and turns each row into text. A call logs the
 * query, takes its statement from the connection's cache or prepares it, binds the arguments,
 * executes, and then fetches row by row into buffers reused for the whole result. Each row reaches
 * the receiver before the next is fetched, so memory does not grow with the result unless the
 * receiver keeps rows, as ejecutarQueryResultado does. A failure after preparation removes the
 * statement from the cache, so the next call with that text prepares it anew.
 */
#include "db/ejecutor.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "db/celdas.h"
#include "run/bitacora.h"
#include "run/estatus.h"

namespace {

// Búfer de una columna del resultado, según su tipo.
struct Celda {
  // tipo says which of the value members the fetch fills. The binds point into this struct, so it
  // must stay in place while rows are being read.
  enum class Tipo { entero, flotante, doble, fecha, bytes } tipo = Tipo::bytes;
  std::int64_t entero = 0;
  float flotante = 0;
  double doble = 0;
  MYSQL_TIME fecha{};
  std::vector<char> bytes;
  unsigned long largo = 0;
  my_bool nulo = 0;
  my_bool error = 0;
  bool sinSigno = false;
  unsigned decimales = 0;
  enum_field_types tipoCampo = MYSQL_TYPE_NULL;
};

const unsigned long kBufferInicial = 256;

Celda::Tipo tipoDeCampo(enum_field_types t) {
  switch (t) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return Celda::Tipo::entero;
    case MYSQL_TYPE_FLOAT:
      return Celda::Tipo::flotante;
    case MYSQL_TYPE_DOUBLE:
      return Celda::Tipo::doble;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIME:
      return Celda::Tipo::fecha;
    // Text, blobs and DECIMAL arrive as characters, so a DECIMAL keeps its exact digits.
    default:
      return Celda::Tipo::bytes;
  }
}

// Fracción de segundo con los decimales de la columna (o 6 si no los declara y hay fracción).
std::string fraccion(const MYSQL_TIME& t, unsigned decimales) {
  unsigned d = decimales;
  if (d == 0 || d > 6) d = t.second_part != 0 ? 6 : 0;
  if (d == 0) return "";
  std::string digitos = std::to_string(t.second_part % 1000000);
  // The zeros on the left keep the place value: 45000 microseconds with 3 decimals becomes
  // "045000", then "045" and finally ".045". Extra digits are cut, not rounded. The remainder
  // above leaves at most 6 digits, so the subtraction cannot wrap.
  digitos.insert(0, 6 - digitos.size(), '0');
  digitos.resize(d);
  digitos.insert(digitos.begin(), '.');
  return digitos;
}

// Una fecha u hora como la escribe el servidor.
std::string textoFecha(const MYSQL_TIME& t, enum_field_types tipo, unsigned decimales) {
  char buf[64];
  if (tipo == MYSQL_TYPE_TIME) {
    // A TIME can exceed a day, and its hours are shown in full: day 2 and hour 3 give 51.
    unsigned long horas = static_cast<unsigned long>(t.day) * 24 + t.hour;
    std::snprintf(buf, sizeof buf, "%s%02lu:%02u:%02u", t.neg ? "-" : "", horas, t.minute,
                  t.second);
    return buf + fraccion(t, decimales);
  }
  if (tipo == MYSQL_TYPE_DATE || tipo == MYSQL_TYPE_NEWDATE) {
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.year, t.month, t.day);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf + fraccion(t, decimales);
}

// Texto de la celda según las reglas: NULL vacío, bytes tal cual, enteros, flotantes, saneado.
std::string textoCelda(const Celda& c) {
  if (c.nulo) return "";
  switch (c.tipo) {
    case Celda::Tipo::entero:
      // An unsigned value sits in the signed member with the same bits, so 18446744073709551615 is
      // held as -1 and the cast brings it back.
      return c.sinSigno ? std::to_string(static_cast<std::uint64_t>(c.entero))
                        : std::to_string(c.entero);
    case Celda::Tipo::flotante:
      return textoFloat(c.flotante);
    case Celda::Tipo::doble:
      return textoDoble(c.doble);
    case Celda::Tipo::fecha:
      return textoFecha(c.fecha, c.tipoCampo, c.decimales);
    case Celda::Tipo::bytes:
      break;
  }
  return sanearTextoPDF(std::string_view(c.bytes.data(), c.largo));
}

std::string textoArgumento(const ArgumentoSQL& a) {
  if (const auto* s = std::get_if<std::string>(&a)) return *s;
  return std::to_string(std::get<std::int64_t>(a));
}

// Error de la sentencia o, si ella no lo guarda, el de su conexión.
Error errorSentencia(MYSQL_STMT* s) {
  if (mysql_stmt_errno(s) != 0) return Error{mysql_stmt_error(s)};
  if (s->mysql && mysql_errno(s->mysql) != 0) return Error{mysql_error(s->mysql)};
  return Error{"error desconocido del cliente MySQL"};
}

// La sentencia del caché (registrada con su texto ya en una línea), o la registra, la prepara y
// la guarda: la línea de la bitácora va antes de prepararla, aunque falle.
Resultado<MYSQL_STMT*> registrarYPreparar(ConexionDB& db, const std::string& query,
                                          const std::vector<std::string>& args) {
  // The key is the exact query text, so calls that differ only in their arguments share a
  // statement.
  auto it = db.sentencias.find(query);
  if (it != db.sentencias.end()) {
    logSQLEnUnaLinea(it->second.enUnaLinea, args);
    return it->second.sentencia.get();
  }
  std::string enUnaLinea = colapsarEspacios(query);
  logSQLEnUnaLinea(enUnaLinea, args);
  SentenciaMySQL s(mysql_stmt_init(db.mysql.get()));
  if (!s) return Error{mysql_error(db.mysql.get())};
  if (mysql_stmt_prepare(s.get(), query.data(), query.size()) != 0) return errorSentencia(s.get());
  // Taken before the move: the cache becomes the owner and the pointer is good only while that
  // entry exists.
  MYSQL_STMT* crudo = s.get();
  db.sentencias.emplace(query, SentenciaPreparada{std::move(s), std::move(enUnaLinea)});
  return crudo;
}

// Lee las filas de una sentencia ya ejecutada, una a una desde la red, y las entrega al receptor.
Estado leerFilas(MYSQL_STMT* s, MYSQL_RES* meta, const ReceptorFilas& receptor) {
  unsigned n = mysql_num_fields(meta);
  MYSQL_FIELD* campos = mysql_fetch_fields(meta);
  std::vector<std::string> cols;
  // Both vectors get their final size here, because the binds keep addresses inside celdas;
  // growing it later would leave them dangling.
  std::vector<Celda> celdas(n);
  std::vector<MYSQL_BIND> binds(n);
  for (unsigned i = 0; i < n; i++) {
    cols.emplace_back(campos[i].name, campos[i].name_length);
    Celda& c = celdas[i];
    MYSQL_BIND& b = binds[i];
    b = MYSQL_BIND{};
    c.tipoCampo = campos[i].type;
    c.tipo = tipoDeCampo(campos[i].type);
    c.sinSigno = (campos[i].flags & UNSIGNED_FLAG) != 0;
    c.decimales = campos[i].decimals;
    b.is_null = &c.nulo;
    b.error = &c.error;
    b.length = &c.largo;
    switch (c.tipo) {
      case Celda::Tipo::entero:
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &c.entero;
        b.is_unsigned = c.sinSigno;
        break;
      case Celda::Tipo::flotante:
        b.buffer_type = MYSQL_TYPE_FLOAT;
        b.buffer = &c.flotante;
        break;
      case Celda::Tipo::doble:
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &c.doble;
        break;
      case Celda::Tipo::fecha:
        b.buffer_type = campos[i].type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : campos[i].type;
        b.buffer = &c.fecha;
        b.buffer_length = sizeof c.fecha;
        break;
      case Celda::Tipo::bytes:
        c.bytes.resize(kBufferInicial);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = c.bytes.data();
        b.buffer_length = kBufferInicial;
        break;
    }
  }
  if (n > 0 && mysql_stmt_bind_result(s, binds.data()) != 0) return errorSentencia(s);
  // Etiquetas distintas compartidas por todas las filas; una repetida se queda con el último texto.
  auto etiquetas = std::make_shared<std::vector<std::string>>();
  // For columns a, b, a the labels are a, b and lugar is 0, 1, 0, so the third value overwrites
  // the first. The receiver's columnas still gets all three names.
  std::vector<std::size_t> lugar(n);
  for (unsigned i = 0; i < n; i++) {
    auto it = std::find(etiquetas->begin(), etiquetas->end(), cols[i]);
    lugar[i] = static_cast<std::size_t>(it - etiquetas->begin());
    if (it == etiquetas->end()) etiquetas->push_back(cols[i]);
  }
  const Fila::Etiquetas compartidas = std::move(etiquetas);
  receptor.columnas(cols);
  for (;;) {
    int rc = mysql_stmt_fetch(s);
    if (rc == MYSQL_NO_DATA) break;
    // MYSQL_DATA_TRUNCATED is let through too, as a text that did not fit is fetched again below.
    if (rc == 1) return errorSentencia(s);
    std::vector<std::string> textos(compartidas->size());
    for (unsigned i = 0; i < n; i++) {
      Celda& c = celdas[i];
      // Un texto más largo que el búfer se vuelve a leer completo.
      if (!c.nulo && c.tipo == Celda::Tipo::bytes && c.largo > binds[i].buffer_length) {
        std::vector<char> completo(c.largo);
        unsigned long largo = 0;
        MYSQL_BIND b{};
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = completo.data();
        b.buffer_length = c.largo;
        b.length = &largo;
        // Offset 0 reads the value from its start, not just the missing tail. It works on the
        // current row, so it has to come before the next fetch.
        if (mysql_stmt_fetch_column(s, &b, i, 0) != 0) return errorSentencia(s);
        textos[lugar[i]] = sanearTextoPDF(std::string_view(completo.data(), largo));
        continue;
      }
      textos[lugar[i]] = textoCelda(c);
    }
    receptor.fila(Fila(compartidas, std::move(textos)));
  }
  if (mysql_stmt_errno(s) != 0) return errorSentencia(s);
  return exito();
}

struct LiberarResultado {
  void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};
using ResultadoMySQL = std::unique_ptr<MYSQL_RES, LiberarResultado>;

}  // namespace

Estado ejecutarQueryPorFilas(ConexionDB& db, const std::string& query,
                             const std::vector<ArgumentoSQL>& args, const ReceptorFilas& receptor) {
  // These texts are only for the log; the values are bound from args.
  std::vector<std::string> textos;
  for (const auto& a : args) textos.push_back(textoArgumento(a));
  auto preparada = registrarYPreparar(db, query, textos);
  if (!preparada) return preparada.error();
  MYSQL_STMT* s = preparada.valor();
  // Si algo falla, la sentencia sale del caché: su estado ya no es confiable.
  auto descartar = [&](Error e) -> Estado {
    // The erase destroys the statement, so s must not be used afterwards. Callers pass
    // errorSentencia(s) as the argument, which reads the message before that.
    db.sentencias.erase(query);
    return e;
  };

  unsigned long esperados = mysql_stmt_param_count(s);
  // mysql_stmt_bind_param gets no array length and reads as many binds as the statement has
  // markers, so a short args would be read past its end.
  if (esperados != args.size()) {
    return descartar(Error{"se esperaban " + std::to_string(esperados) +
                           " argumentos y se dieron " + std::to_string(args.size())});
  }
  std::vector<MYSQL_BIND> params(args.size());
  // b.length points into this vector and the text buffers point straight into args, so both must
  // stay put until the execute.
  std::vector<unsigned long> largos(args.size());
  for (std::size_t i = 0; i < args.size(); i++) {
    MYSQL_BIND& b = params[i];
    b = MYSQL_BIND{};
    if (const auto* t = std::get_if<std::string>(&args[i])) {
      largos[i] = t->size();
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = const_cast<char*>(t->data());
      b.buffer_length = t->size();
      b.length = &largos[i];
    } else {
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = const_cast<std::int64_t*>(&std::get<std::int64_t>(args[i]));
    }
  }
  if (!args.empty() && mysql_stmt_bind_param(s, params.data()) != 0) {
    return descartar(errorSentencia(s));
  }
  if (mysql_stmt_execute(s) != 0) return descartar(errorSentencia(s));

  // Sin mysql_stmt_store_result: cada fila se lee de la red cuando se pide.
  ResultadoMySQL meta(mysql_stmt_result_metadata(s));
  Estado leido = exito();
  // No metadata means either an error or a statement that returns no rows, such as an UPDATE; the
  // statement's error number tells them apart.
  if (meta) {
    leido = leerFilas(s, meta.get(), receptor);
  } else if (mysql_stmt_errno(s) != 0) {
    leido = errorSentencia(s);
  } else {
    receptor.columnas({});
  }
  // Needed on both outcomes: rows still unread would keep the connection from taking another
  // statement. The error is already saved in leido.
  mysql_stmt_free_result(s);
  if (!leido) {
    mysql_stmt_reset(s);
    return descartar(leido.error());
  }
  return exito();
}

Resultado<ResultadoConsulta> ejecutarQueryResultado(ConexionDB& db, const std::string& query,
                                                    const std::vector<ArgumentoSQL>& args) {
  // If reading breaks off halfway, the rows collected so far are dropped and only the error is
  // returned.
  ResultadoConsulta r;
  ReceptorFilas receptor{[&](const std::vector<std::string>& cols) { r.cols = cols; },
                         [&](Fila f) { r.rows.push_back(std::move(f)); }};
  if (Estado e = ejecutarQueryPorFilas(db, query, args, receptor); !e) return e.error();
  return r;
}

ResultadoConsulta ejecutarQuery(ConexionDB& db, const std::string& query,
                                const std::vector<ArgumentoSQL>& args) {
  auto r = ejecutarQueryResultado(db, query, args);
  // The value below exists only on success, so this relies on logFatal not returning.
  if (!r) logFatal(r.mensaje());
  return std::move(r).valor();
}

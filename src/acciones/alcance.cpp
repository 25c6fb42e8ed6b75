/*
 * Builds the JSON summary of what an export of one base would cover, without exporting it.
 * consultarAlcance trims the module set, loads the configuration only when a query or the client
 * folder is needed, runs the modules' queries over one connection, measures the folder, and passes
 * the gathered ResultadoAlcance to serializarAlcance. A configuration, connection or query failure
 * returns code 1 with an empty salida, so partial totals are dropped.
 */
#include "acciones/alcance.h"

#include <algorithm>

#include "db/catalogo.h"
#include "db/conexion.h"
#include "db/config.h"
#include "db/ejecutor.h"
#include "exportacion/carpetas_archivo.h"
#include "util/directorios.h"
#include "util/json_escritor.h"
#include "util/numeros.h"
#include "util/texto.h"

std::int64_t enteroOCero(const std::string& texto) {
  return enteroDecimal(texto).value_or(0);
}

std::string serializarAlcance(const ResultadoAlcance& r) {
  JsonObjeto doc{{"db", r.DB}};
  if (!r.Alcance.empty()) {
    JsonMapa mapa;
    // Alcance is a std::map, so modules are visited in order of name, not in the kModulos order
    // used to query them.
    for (const auto& [modulo, totales] : r.Alcance) {
      JsonLista lista;
      for (const auto& t : totales)
        lista.push_back(JsonObjeto{{"nombre", t.Nombre}, {"total", t.Total}});
      mapa[modulo] = std::move(lista);
    }
    doc.emplace_back("alcance", std::move(mapa));
  }
  // Each key is tested alone: files whose weight comes out as 0 still give archivos_total, without
  // peso_mb.
  if (r.ArchivosTotal != 0) doc.emplace_back("archivos_total", r.ArchivosTotal);
  if (r.PesoMB != 0) doc.emplace_back("peso_mb", r.PesoMB);
  return escribirJson(doc, true).valor();
}

SalidaAccion consultarAlcance(const std::string& dbName, ConjuntoModulos pedidos) {
  SalidaAccion salida;
  // "general" solo cuenta junto a un módulo con datos de pacientes o agenda.
  if (!pedidos.contiene(Modulo::Expedientes) && !pedidos.contiene(Modulo::Agenda) &&
      !pedidos.contiene(Modulo::Caja)) {
    pedidos.quitar(Modulo::General);
  }
  bool necesitaDB = std::any_of(kModulos.begin(), kModulos.end(), [&](Modulo m) {
    return pedidos.contiene(m) && queryPorModulo.count(m);
  });
  bool conArchivos = pedidos.contiene(Modulo::Archivos);

  ResultadoAlcance r;
  r.DB = dbName;
  // If General was the only module, the set is empty by now and the document holds just db, with
  // no configuration read.
  if (!necesitaDB && !conArchivos) {
    salida.salida = serializarAlcance(r) + "\n";
    return salida;
  }
  auto config = cargarConfig();
  if (!config) {
    salida.codigo = 1;
    salida.error = "Error de configuración: " + config.mensaje() + "\n";
    return salida;
  }
  const Config& cfg = config.valor();

  if (necesitaDB) {
    aplicarCentral(cfg.Central);
    auto conexion = conectarDB(cfg.DB.dsn(dbName));
    if (!conexion) {
      salida.codigo = 1;
      salida.error = "Error conectando a la base de datos: " + conexion.mensaje() + "\n";
      return salida;
    }
    ConexionDB& db = conexion.valor();
    for (Modulo modulo : kModulos) {
      auto it = queryPorModulo.find(modulo);
      if (!pedidos.contiene(modulo) || it == queryPorModulo.end()) continue;
      auto resultado = ejecutarQueryResultado(db, textoQuery(it->second));
      if (!resultado) {
        // Sin bitácora abierta: el error va al error estándar y el estatus no se toca.
        salida.codigo = 1;
        salida.error = "Error consultando el alcance: " + resultado.mensaje() + "\n";
        return salida;
      }
      const ResultadoConsulta& rc = resultado.valor();
      std::vector<TotalModulo> totales;
      // Each column of the first row becomes one total, named after the column and kept in query
      // order. A result without rows gives 0 for each column; a row with "12" and "x" gives 12 and
      // 0.
      for (const auto& col : rc.cols) {
        std::int64_t total = 0;
        if (!rc.rows.empty()) total = enteroOCero(celdaDe(rc.rows[0], col));
        totales.push_back(TotalModulo{col, total});
      }
      r.Alcance[std::string(nombreModulo(modulo))] = std::move(totales);
    }
  }

  if (conArchivos) {
    std::string carpeta = resolverCarpetaCliente(cfg.ClientesDir, dbName);
    // A missing folder is not a failure: codigo stays 0 and the two file keys are left out.
    if (!carpeta.empty()) {
      EstadisticasDir st = dirStats(carpeta);
      r.ArchivosTotal = st.archivos;
      r.PesoMB = bytesAMB(st.bytes);
    } else {
      // El mismo aviso que deja la exportación en su bitácora; la salida JSON no cambia.
      salida.error = "INFO " + avisoSinCarpetaCliente(cfg.ClientesDir, dbName) + "\n";
    }
  }
  salida.salida = serializarAlcance(r) + "\n";
  return salida;
}

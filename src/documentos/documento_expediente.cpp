/*
 * Builds a patient's clinical record as a PDF: a general data block followed by the entries,
 * newest first, grouped under day headings. The work runs in stages that must keep their order:
 * the queries fill the rows for a lot of patients, a shared diagnosis dictionary is attached, the
 * entries are assembled and sorted, and then the document is drawn and confirmed. Only the reading
 * stage uses the connection. Entries refer to rows held in the same DatosExpediente, so that
 * object must outlive any use of them.
 */
#include "documentos/documento_expediente.h"

#include <algorithm>
#include <chrono>

#include "db/catalogo.h"
#include "db/ejecutor.h"
#include "documentos/nombres_paciente.h"
#include "expediente/secciones.h"
#include "reportes/parrafos.h"
#include "reportes/secciones_hc.h"
#include "reportes/tabla.h"

namespace {

const double kHuecoEntreDias = 3;
const double kAltoEncabezadoDia = 8;
const double kTamEncabezadoDia = 13;

bool esDigitos(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only, which fechaConsulta checks first; with at most four of them the value
// cannot overflow. "2024" goes 2, 20, 202, 2024.
int numero(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Las subentradas como tabla, con su título si lo hay; las columnas son las de la primera
// subentrada (la tabla deja fuera las ocultas).
void tablaSubRegistros(Reporte& rep, const registroExpediente& e) {
  // Holds pointers to the rows, not copies, so the entries must stay alive and unchanged until the
  // table is drawn.
  std::vector<const Fila*> filas;
  filas.reserve(e.subRegistros.size());
  for (const registroExpediente& s : e.subRegistros) filas.push_back(&filaDe(s));
  if (!e.tituloTabla.empty()) tituloDeTabla(rep, e.tituloTabla);
  // front() needs at least one subentry; imprimirRegistros skips entries that have none before
  // calling here.
  crearTablaPdfDeRefs(rep, e.subRegistros.front().cols, filas);
}

}  // namespace

Empresa empresaPaciente(const Empresa& comp, const std::string& codigo, const std::string& nombre) {
  // Works on a copy because the same Empresa serves the documents of other patients.
  Empresa e = comp;
  e.Subtitulo = codigo + " - " + nombre;
  return e;
}

void ordenarRegistros(std::vector<registroExpediente>& registros) {
  // Estable: los empates quedan en el orden de la lista (clase, luego el de su consulta, que su
  // ORDER BY deja total), así dos exportaciones de los mismos datos dan el mismo documento.
  std::stable_sort(registros.begin(), registros.end(),
                   [](const registroExpediente& a, const registroExpediente& b) {
                     // Keys that start with the date as yyyy-mm-dd sort correctly as plain text.
                     // An empty string is less than any other, so undated entries end up last.
                     return a.fechaSort > b.fechaSort;
                   });
}

std::string diaDeClave(const std::string& fechaSort) {
  return fechaSort.substr(0, 10);
}

std::string fechaConsulta(const std::string& dia) {
  std::string_view s = dia;
  // Checks the shape before cutting, so the fixed positions below are in range. "2024-03-05"
  // yields "2024", "03" and "05", and comes out as "05/03/2024".
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return dia;
  std::string_view a = s.substr(0, 4), m = s.substr(5, 2), di = s.substr(8, 2);
  if (!esDigitos(a) || !esDigitos(m) || !esDigitos(di)) return dia;
  const int anio = numero(a);
  const std::chrono::year_month_day fecha{std::chrono::year(anio),
                                          std::chrono::month(static_cast<unsigned>(numero(m))),
                                          std::chrono::day(static_cast<unsigned>(numero(di)))};
  // ok() rejects impossible days, so "2023-02-29" is returned unchanged. Year 0 is valid for
  // chrono and needs its own check.
  if (anio < 1 || !fecha.ok()) return dia;
  return std::string(di) + "/" + std::string(m) + "/" + std::string(a);
}

// Compares only with the last heading printed, so the list must already be sorted; otherwise the
// same day would get several headings.
void imprimirRegistros(Reporte& rep, const std::vector<registroExpediente>& registros) {
  Documento& d = rep.pdf;
  std::string ultimaFecha;
  for (const registroExpediente& e : registros) {
    // An entry without a key prints no heading and leaves ultimaFecha as it was. After sorting
    // these come last, so they appear below the entries of the oldest day.
    if (!e.fechaSort.empty()) {
      std::string dia = diaDeClave(e.fechaSort);
      if (dia != ultimaFecha) {
        // The gap separates one day from the previous one, so the first heading gets none.
        if (!ultimaFecha.empty()) d.nuevaLinea(kHuecoEntreDias);
        d.fijarFuente(rep.cfg.FontName, EstiloFuente::negrita, kTamEncabezadoDia);
        d.celda(0, kAltoEncabezadoDia, "CONSULTA " + fechaConsulta(dia), Avance::siguienteLinea,
                Alineacion::izquierda);
        ultimaFecha = dia;
      }
    }
    renderizarRegistro(rep, e.etiqueta, e.cols, filaDe(e));
    if (e.subRegistros.empty()) continue;
    if (e.conSecciones)
      registrosHCySecciones(rep, e.subRegistros);
    else
      tablaSubRegistros(rep, e);
  }
}

Estado obtenerExpedientes(ConexionDB& db, const std::vector<std::string>& codigos,
                          std::size_t marcadores, MedidaLote& medida,
                          std::vector<std::unique_ptr<DatosExpediente>>& datos) {
  datos.clear();
  // DatosExpediente can be neither copied nor moved, so the vector holds pointers; growing it
  // leaves the objects where they are.
  for (std::size_t i = 0; i < codigos.size(); ++i)
    datos.push_back(std::make_unique<DatosExpediente>());
  auto generales =
      consultarLote(db, textoQuery("obtenerDatosPaciente"), codigos, marcadores, medida);
  if (!generales) return generales.error();
  // Exceeding the measure is reported as success, not as an error. The caller must look at
  // medida.excedido before armarRegistros, because the dictionary pointer is still null at this
  // point.
  if (medida.excedido) return exito();
  for (std::size_t i = 0; i < codigos.size(); ++i)
    datos[i]->generales = std::move(generales.valor()[i]);
  // Results are appended in the order of kConsultasExpediente, so the position in res.consultas
  // identifies the query for each patient.
  for (const char* nombre : kConsultasExpediente) {
    auto r = consultarLote(db, textoQuery(nombre), codigos, marcadores, medida);
    if (!r) return r.error();
    if (medida.excedido) return exito();
    for (std::size_t i = 0; i < codigos.size(); ++i)
      datos[i]->res.consultas.push_back(std::move(r.valor()[i]));
  }
  // Un solo diccionario para el lote: cada paciente busca en él solo sus códigos.
  std::vector<std::string> codigosDx;
  for (const auto& d : datos) codigosPorDescribir(d->res, codigosDx);
  Resultado<DiccionarioDx> dicc = diccionarioDiagnosticos(db, codigosDx);
  if (!dicc) return dicc.error();
  // Ownership is shared so that patients can be assembled one by one; the dictionary is freed when
  // the last of them releases it.
  auto compartido = std::make_shared<const DiccionarioDx>(std::move(dicc).valor());
  for (const auto& d : datos) d->dicc = compartido;
  return exito();
}

// Needs the dictionary left by obtenerExpedientes and releases it at the end, so it can run only
// once per reading: a second call would dereference a null pointer.
void armarRegistros(DatosExpediente& datos) {
  datos.registros = registrosDelPaciente(datos.res, *datos.dicc);
  ordenarRegistros(datos.registros);
  datos.dicc.reset();
}

Estado obtenerExpediente(ConexionDB& db, const std::string& codigo, DatosExpediente& datos) {
  MedidaLote medida;
  std::vector<std::unique_ptr<DatosExpediente>> lote;
  if (Estado e = obtenerExpedientes(db, {codigo}, kPacientesPorLote, medida, lote); !e) return e;
  // Assembles inside the lot and then moves the parts out, since the object itself cannot be moved
  // into datos.
  armarRegistros(*lote.front());
  datos.generales = std::move(lote.front()->generales);
  // Las entradas se refieren a las filas del deque, que se mueve entero sin mover sus filas.
  datos.res = std::move(lote.front()->res);
  // Must travel together with res: these entries point to rows that datos.res now owns, while the
  // lot is destroyed on return.
  datos.registros = std::move(lote.front()->registros);
  return exito();
}

Resultado<ReporteEscrito> escribirExpediente(const ConfigPDF& pdf, const Empresa& empresa,
                                             const DocumentoPaciente& p,
                                             const DatosExpediente& datos) {
  const std::string ruta = rutaExpediente(p.carpeta, p.codigo);
  Reporte rep = nuevoReporte(pdf, empresaPaciente(empresa, p.codigo, p.nombre), ruta, p.temporales);
  rep.pdf.agregarPagina();
  crearParrafosPdf(rep, "Paciente", datos.generales.cols, datos.generales.rows);
  imprimirRegistros(rep, datos.registros);
  return escribirEnTemporal(rep, ruta);
}

Estado dibujarExpediente(const ConfigPDF& pdf, const Empresa& empresa, const DocumentoPaciente& p,
                         const DatosExpediente& datos) {
  Resultado<ReporteEscrito> r = escribirExpediente(pdf, empresa, p, datos);
  if (!r) return r.error();
  // Confirms directly, without deleting an earlier file first as confirmarCaja does.
  return confirmarReporte(r.valor());
}

Estado exportarExpedientePaciente(const ContextoExportacion& ctx, const std::string& codigo,
                                  const std::string& nombre, const std::string& carpeta) {
  DatosExpediente datos;
  if (Estado e = obtenerExpediente(ctx.db, codigo, datos); !e) return e;
  return dibujarExpediente(ctx.pdf, ctx.empresa, {codigo, nombre, carpeta, ""}, datos);
}

// El expediente clínico de un paciente: datos generales y todas sus entradas, de la más nueva a
// la más vieja, bajo un encabezado "CONSULTA dd/mm/aaaa" en cada cambio de día.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "db/conexion.h"
#include "db/consulta_lote.h"
#include "documentos/contexto_exportacion.h"
#include "expediente/secciones.h"
#include "reportes/registro_expediente.h"
#include "reportes/reporte.h"

// El paciente de un documento y la carpeta donde va.
struct DocumentoPaciente {
  std::string codigo;
  std::string nombre;
  std::string carpeta;
  // Dónde se escriben sus temporales mientras la carpeta aún no existe, en el mismo sistema de
  // archivos; vacía: en la carpeta, que ya existe.
  std::string temporales;
};

// Las filas del expediente de un paciente, ya leídas: los datos generales y las entradas ordenadas,
// que se refieren a las filas de res. No se copia ni se mueve.
struct DatosExpediente {
  ResultadoConsulta generales;
  ResultadosPaciente res;
  Registros registros;
  std::shared_ptr<const DiccionarioDx> dicc;  // el del lote, hasta armar las entradas

  DatosExpediente() = default;
  DatosExpediente(const DatosExpediente&) = delete;
  DatosExpediente& operator=(const DatosExpediente&) = delete;
};

// Los textos del marco con el subtítulo "<código> - <nombre>".
Empresa empresaPaciente(const Empresa& comp, const std::string& codigo, const std::string& nombre);

// Ordena por clave de fecha, mayor primero, byte por byte; las claves vacías quedan al final y
// las entradas con la misma clave conservan su orden en la lista.
void ordenarRegistros(std::vector<registroExpediente>& registros);

// El día de una clave de orden: sus primeros diez caracteres (o toda la clave si es más corta).
std::string diaDeClave(const std::string& fechaSort);

// "aaaa-mm-dd" válido como "dd/mm/aaaa"; cualquier otro texto queda igual.
std::string fechaConsulta(const std::string& dia);

// Imprime las entradas en su orden, con el encabezado de día en cada cambio de día.
void imprimirRegistros(Reporte& rep, const std::vector<registroExpediente>& registros);

// Corre las consultas de los expedientes de un lote de pacientes (a lo más marcadores códigos, ver
// consulta_lote.h) y deja en datos uno por código, en su orden, con sus filas; sus entradas en
// orden, una vez armadas (armarRegistros, una a una para que en memoria estén solo las filas del
// lote). Devuelve el error de la primera sentencia que falla; tras ella no corre ninguna. Si la
// medida se excede, para y datos no sirve.
Estado obtenerExpedientes(ConexionDB& db, const std::vector<std::string>& codigos,
                          std::size_t marcadores, MedidaLote& medida,
                          std::vector<std::unique_ptr<DatosExpediente>>& datos);

// Arma las entradas de un expediente ya leído, en orden, con los diagnósticos descritos, y suelta
// el diccionario del lote.
void armarRegistros(DatosExpediente& datos);

// obtenerExpedientes y armarRegistros con el lote de un solo paciente.
Estado obtenerExpediente(ConexionDB& db, const std::string& codigo, DatosExpediente& datos);

// Dibuja el expediente con las filas ya leídas y lo escribe entero en un temporal, sin darle su
// nombre ni registrar nada; no usa la conexión. confirmarReporte lo deja como
// "<código> - Expediente.pdf" en la carpeta del paciente. Devuelve el error del documento o del
// sistema.
Resultado<ReporteEscrito> escribirExpediente(const ConfigPDF& pdf, const Empresa& empresa,
                                             const DocumentoPaciente& p,
                                             const DatosExpediente& datos);

// escribirExpediente y confirmarReporte: lo guarda como "<código> - Expediente.pdf" en la carpeta
// del paciente, que existe. Devuelve el error del documento o del sistema.
Estado dibujarExpediente(const ConfigPDF& pdf, const Empresa& empresa, const DocumentoPaciente& p,
                         const DatosExpediente& datos);

// obtenerExpediente y dibujarExpediente: escribe "<código> - Expediente.pdf" en carpeta (que
// existe). Devuelve el primer error.
Estado exportarExpedientePaciente(const ContextoExportacion& ctx, const std::string& codigo,
                                  const std::string& nombre, const std::string& carpeta);

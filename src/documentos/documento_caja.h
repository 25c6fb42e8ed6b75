// El documento de caja de un paciente: resumen, cargos, abonos y cotizaciones.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "db/conexion.h"
#include "db/consulta_lote.h"
#include "documentos/contexto_exportacion.h"
#include "documentos/documento_expediente.h"

// Las filas de caja de un paciente, ya leídas: resumen, cargos, abonos y cotizaciones.
struct DatosCaja {
  std::array<ResultadoConsulta, 4> secciones;
};

// Corre las cuatro consultas de caja de un lote de pacientes (a lo más marcadores códigos, ver
// consulta_lote.h) y devuelve las filas de cada código, en su orden; el error de la primera que
// falla (tras ella no corre ninguna). Si la medida se excede, para y el resultado no sirve.
Resultado<std::vector<DatosCaja>> obtenerCajas(ConexionDB& db,
                                               const std::vector<std::string>& codigos,
                                               std::size_t marcadores, MedidaLote& medida);

// obtenerCajas con el lote de un solo paciente.
Resultado<DatosCaja> obtenerCaja(ConexionDB& db, const std::string& codigo);

// Dibuja la caja con las filas ya leídas y la escribe entera en un temporal, sin darle su nombre ni
// registrar nada; no usa la conexión. confirmarCaja la deja en la carpeta del paciente. Devuelve
// el error del documento o del sistema.
Resultado<ReporteEscrito> escribirCaja(const ConfigPDF& pdf, const Empresa& empresa,
                                       const DocumentoPaciente& p, const DatosCaja& datos);

// Borra una caja previa del mismo nombre y deja la escrita como "<código> - Caja.pdf" con
// confirmarReporte.
Estado confirmarCaja(ReporteEscrito& caja);

// escribirCaja y confirmarCaja en la carpeta del paciente, que existe. Devuelve el error del
// documento o del sistema.
Estado dibujarCaja(const ConfigPDF& pdf, const Empresa& empresa, const DocumentoPaciente& p,
                   const DatosCaja& datos);

// obtenerCaja y dibujarCaja: escribe "<código> - Caja.pdf" en carpeta (que existe), borrando antes
// uno previo. Devuelve el primer error.
Estado exportarCajaPaciente(const ContextoExportacion& ctx, const std::string& codigo,
                            const std::string& nombre, const std::string& carpeta);

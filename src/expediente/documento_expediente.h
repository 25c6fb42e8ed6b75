// El expediente clínico de un paciente: datos generales y todas sus entradas, de la más nueva a
// la más vieja, bajo un encabezado "CONSULTA dd/mm/aaaa" en cada cambio de día.
#pragma once

#include <string>
#include <vector>

#include "db/conexion.h"
#include "expediente/contexto_exportacion.h"
#include "reportes/registro_expediente.h"
#include "reportes/reporte.h"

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

// Imprime el bloque "Paciente" con los datos generales del paciente.
void exportarDatosGenerales(ConexionDB& db, Reporte& rep, const std::string& codigo);

// Escribe "<código> - Expediente.pdf" en carpeta (que existe). Toda falla termina la corrida.
void exportarExpedientePaciente(const ContextoExportacion& ctx, const std::string& codigo,
                                const std::string& nombre, const std::string& carpeta);

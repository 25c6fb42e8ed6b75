// Las entradas del expediente de un paciente, una función por clase de registro. Cada una corre
// su consulta con el código del paciente, guarda el resultado en res y devuelve sus entradas,
// que se refieren a las filas guardadas. Una consulta que falla deja su error en res.estado; desde
// entonces ninguna corre más y cada una devuelve sus entradas vacías.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/conexion.h"
#include "db/resultado_consulta.h"
#include "reportes/registro_expediente.h"
#include "util/resultado.h"

// Resultados de las consultas de un paciente; un deque no mueve sus elementos al crecer, así que
// las entradas pueden referirse a sus filas mientras viva.
struct ResultadosPaciente {
  std::deque<ResultadoConsulta> consultas;
  Estado estado = exito();  // el error de la primera consulta que falló
};

// Notas adicionales por número de nota de evolución ("_id_nota"), en el orden de la consulta.
using NotasAdicionales = std::unordered_map<std::string, std::vector<registroExpediente>>;

using Registros = std::vector<registroExpediente>;

// Una entrada por fila, en orden: "etiquetaBase #<_id>", clave "_sort", todas las columnas.
Registros registrosSimples(const std::vector<std::string>& cols, const std::vector<Fila>& rows,
                           const std::string& etiquetaBase);

// Las notas adicionales del paciente ("Nota adicional #<_id>", sin clave de orden).
NotasAdicionales cargarNotasAdicionales(ConexionDB& db, const std::string& codigo,
                                        ResultadosPaciente& res);

Registros agregarRecetas(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res);
Registros agregarRegistrosCrecimiento(ConexionDB& db, const std::string& codigo,
                                      ResultadosPaciente& res);
// Con los diagnósticos expandidos y las notas adicionales de cada nota como subentradas.
Registros agregarNotasEvolucion(ConexionDB& db, const std::string& codigo,
                                const NotasAdicionales& notasAdicPorNE, ResultadosPaciente& res);
Registros agregarAnalisisClinicos(ConexionDB& db, const std::string& codigo,
                                  ResultadosPaciente& res);
Registros agregarEstudiosGabinete(ConexionDB& db, const std::string& codigo,
                                  ResultadosPaciente& res);
// Con los diagnósticos expandidos.
Registros agregarRegistrosPrenatal(ConexionDB& db, const std::string& codigo,
                                   ResultadosPaciente& res);
Registros agregarVacunas(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res);
Registros agregarImagenes(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res);
Registros agregarDocumentos(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res);
Registros agregarEnlaces(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res);
Registros agregarFormatos(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res);
// Con las respuestas de tipo "X" expandidas; las entradas se imprimen por sección.
Registros agregarHistoriasClinicas(ConexionDB& db, const std::string& codigo,
                                   ResultadosPaciente& res);

// Las entradas de todas las clases, en el orden de arriba (sin ordenar por fecha).
Registros registrosDelPaciente(ConexionDB& db, const std::string& codigo, ResultadosPaciente& res);

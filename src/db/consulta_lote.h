// Consultas de un lote de pacientes: una sentencia con la lista de sus códigos y filas repartidas
// por paciente. Cada lista del texto se escribe "IN (?)" y la consulta devuelve el código de cada
// fila en la columna oculta "_codigo".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/conexion.h"
#include "db/resultado_consulta.h"
#include "util/resultado.h"

// Pacientes por sentencia cuando la configuración no dice otro número, y el tope que admite.
inline constexpr std::size_t kPacientesPorLote = 200;
inline constexpr std::size_t kMaxPacientesPorLote = 1000;
// Bytes de filas que un lote de varios pacientes puede guardar; pasado el tope se parte.
inline constexpr std::size_t kBytesPorLote = std::size_t{16} << 20;

// Lo que llevan guardado las consultas de un lote; de un solo paciente nunca se excede.
struct MedidaLote {
  std::size_t tope = kBytesPorLote;
  std::size_t bytes = 0;
  bool excedido = false;  // desde entonces las filas se leen y se descartan
};

// El texto con cada "IN (?)" cambiado por una lista de n marcadores.
std::string consultaDeLote(const std::string& texto, std::size_t n);

// Cuántas listas "IN (?)" tiene el texto.
std::size_t listasDeLote(const std::string& texto);

// Para cada código del lote, si se puede repartir por sus bytes: ASCII imprimible, y ningún otro
// código distinto del lote es igual a él sin distinguir mayúsculas ni blancos finales.
std::vector<bool> codigosRepartibles(const std::vector<std::string>& lote);

// Las filas de la consulta base para cada código (de uno a marcadores), en el orden de codigos.
// Los códigos repartibles van juntos en una sentencia con marcadores por lista (los que faltan
// repiten uno) y cada fila va al paciente cuyo código es idéntico a su "_codigo"; si alguna no
// tiene uno idéntico, y para cada código no repartible, la misma sentencia corre con un solo
// código y todas sus filas son de él: así cada paciente recibe las filas que le da la igualdad
// del servidor. Devuelve el error de la primera sentencia que falla. Si la medida se excede, las
// filas ya no se guardan y el resultado no sirve.
Resultado<std::vector<ResultadoConsulta>> consultarLote(ConexionDB& db, const std::string& base,
                                                        const std::vector<std::string>& codigos,
                                                        std::size_t marcadores, MedidaLote& medida);

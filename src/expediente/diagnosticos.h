// Diagnósticos guardados como códigos separados por comas: cada código con su descripción.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/conexion.h"
#include "db/resultado_consulta.h"
#include "util/resultado.h"

// Código (tal como lo devuelve el catálogo) → descripción no vacía.
using DiccionarioDx = std::unordered_map<std::string, std::string>;

// Arma el diccionario de una lista de códigos en bruto.
using BuscadorDx = std::function<DiccionarioDx(const std::vector<std::string>& codigos)>;

// Los códigos recortados (blancos de Unicode), sin vacíos ni repetidos, en orden de aparición.
std::vector<std::string> codigosUnicos(const std::vector<std::string>& codigos);

// El texto de la consulta base seguido de " (?,?,…)" con n marcadores.
std::string consultaConMarcadores(const std::string& base, std::size_t n);

// Busca los códigos en el catálogo CIE-10 y luego en el de la clínica (los que empiezan con
// "DX"), con los códigos como argumentos, a lo más mil por sentencia; ninguna si no queda código.
// Devuelve el error de la primera que falla (tras ella no corre la otra).
Resultado<DiccionarioDx> diccionarioDiagnosticos(ConexionDB& db,
                                                 const std::vector<std::string>& codigos);

// Cada código de la celda recortado y, si el diccionario lo describe, "código - descripción";
// unidos con ", ". Las piezas vacías se omiten.
std::string formatearDiagnosticos(const DiccionarioDx& diccDx, const std::string& codigosStr);

// Agrega a codigos las piezas entre comas de la columna de las filas que participan (solo las que
// tienen filtroVal en filtroCol, si filtroCol no es vacía).
void juntarCodigos(const std::vector<Fila>& rows, const std::string& columna,
                   const std::string& filtroCol, const std::string& filtroVal,
                   std::vector<std::string>& codigos);

// Reescribe en su lugar la columna de las filas (solo las que tienen filtroVal en filtroCol,
// si filtroCol no es vacía) con un solo diccionario armado por buscar.
void expandirDiagnosticosCon(const BuscadorDx& buscar, std::vector<Fila>& rows,
                             const std::string& columna, const std::string& filtroCol,
                             const std::string& filtroVal);

// Reescribe en su lugar la columna de las filas que participan con el diccionario ya armado.
void describirDiagnosticos(const DiccionarioDx& dicc, std::vector<Fila>& rows,
                           const std::string& columna, const std::string& filtroCol,
                           const std::string& filtroVal);

// expandirDiagnosticosCon con diccionarioDiagnosticos sobre db; devuelve su error (las filas
// quedan entonces sin descripciones).
Estado expandirDiagnosticos(ConexionDB& db, std::vector<Fila>& rows, const std::string& columna,
                            const std::string& filtroCol, const std::string& filtroVal);

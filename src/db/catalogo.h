// Catálogo de consultas con nombre, armado al arrancar desde los textos incrustados.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "db/modulos.h"

using CatalogoQueries = std::map<std::string, std::string>;

// Catálogo del proceso: nombre → texto. Solo aplicarCentral lo cambia después de initQueries.
extern CatalogoQueries queries;

// Módulo → nombre de su consulta de alcance (archivos no tiene).
extern std::map<Modulo, std::string> queryPorModulo;

// Secciones "-- <nombre>" de un texto; ignora CR finales, cuerpos vacíos y nombres vacíos.
CatalogoQueries parsearQueries(std::string_view contenido);

// Une general, expedientes, caja, alcance y agenda en queries (el último gana), arma
// queryPorModulo y devuelve el catálogo.
const CatalogoQueries& initQueries();

// Texto de la consulta nombre, el del catálogo (sin copia); vacío si no está.
const std::string& textoQuery(const std::string& nombre);

// Cambia cada "CENTRAL." de los textos por nombre citado + "."; nada si nombre es vacío o
// "CENTRAL".
void aplicarCentral(const std::string& nombre);

// Cambia cada aparición de "CENTRAL." en texto por nombre citado + ".", de izquierda a derecha y
// sin volver a buscar.
std::string reemplazarCentral(const std::string& texto, const std::string& nombre);

// nombre como identificador de SQL entre acentos graves, con cada acento grave de dentro doble.
std::string identificadorCitado(const std::string& nombre);

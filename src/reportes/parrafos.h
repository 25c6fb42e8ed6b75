// Registros como bloques de párrafos: encabezado con regla gris y un párrafo por campo.
#pragma once

#include <string>
#include <vector>

#include "db/resultado_consulta.h"
#include "reportes/reporte.h"

// Imprime cada fila como un bloque; el título es etiqueta, o "etiqueta #n" con varias filas.
void crearParrafosPdf(Reporte& r, const std::string& etiqueta, const std::vector<std::string>& cols,
                      const std::vector<Fila>& rows);

// Imprime una entrada del expediente; un valor con tabuladores y al menos dos líneas no vacías
// sale como tabla, cualquier otro como campo.
void renderizarRegistro(Reporte& r, const std::string& etiqueta,
                        const std::vector<std::string>& cols, const Fila& row);

// Imprime un texto con líneas y tabuladores como tabla (nada con menos de dos líneas).
void renderizarTablaInline(Reporte& r, const std::string& val);

// Tablas de cuadrícula: fila de encabezado en negrita, filas con celdas envueltas en líneas
// y cortes de página por bloques de líneas con el encabezado repetido.
#pragma once

#include <string>
#include <vector>

#include "db/resultado_consulta.h"
#include "reportes/reporte.h"

using LineasCeldas = std::vector<std::vector<std::string>>;

// Las etiquetas visibles (las que no empiezan con "_"), en orden.
std::vector<std::string> filtrarColsOcultas(const std::vector<std::string>& cols);

// Línea en cursiva "Sin registros." de alto 6, a todo el ancho.
void imprimirSinRegistros(Reporte& r);

// Título en negrita del tamaño configurado sobre una tabla: una celda de alto 2 a todo el ancho
// (menos que una línea: la tabla empieza con su propio hueco).
void tituloDeTabla(Reporte& r, const std::string& titulo);

// Tabla que recibe sus filas una a una: nada se dibuja antes de la primera fila, y cada fila se
// dibuja al llegar y no se guarda.
struct TablaPorFilas {
  Reporte* r = nullptr;               // donde se dibuja; vive más que la tabla
  std::vector<std::string> visibles;  // etiquetas visibles, en orden
  double colW = 0;
  std::size_t filas = 0;            // filas dibujadas
  std::vector<std::string> celdas;  // textos de la fila en curso
};

// Empieza una tabla en r (que vive más que ella) con las etiquetas del resultado, sin dibujar
// nada.
TablaPorFilas empezarTabla(Reporte& r, const std::vector<std::string>& cols);

// Dibuja una fila; la primera abre la tabla con su hueco y su fila de encabezado.
void agregarFilaTabla(TablaPorFilas& t, const Fila& fila);

// Termina la tabla: la línea "Sin registros." si no llegó ninguna fila, si no el hueco final.
void terminarTabla(TablaPorFilas& t);

// Imprime un resultado como tabla, o la línea "Sin registros." si no hay filas.
void crearTablaPdf(Reporte& r, const std::vector<std::string>& cols, const std::vector<Fila>& rows);

// Como la anterior, con filas a las que se refiere sin copiarlas.
void crearTablaPdfDeRefs(Reporte& r, const std::vector<std::string>& cols,
                         const std::vector<const Fila*>& rows);

// Imprime los datos de tabla (la primera fila es el encabezado); nada si está vacía.
void drawTable(Reporte& r, const std::vector<std::vector<std::string>>& data);

// Fila de encabezado en la posición actual; deja la fuente regular seleccionada. Si no cabe en
// una página vacía se imprime desde aquí en bloques de líneas, como una fila de datos.
void drawHeaderRow(Reporte& r, const std::vector<std::string>& headers, double colW);

// Fila de datos en bloques de líneas completas; tras un salto repite el encabezado si en una
// página vacía caben él y una línea de datos. Las celdas de más se unen en la última columna.
void drawDataRow(Reporte& r, const std::vector<std::string>& row, double colW,
                 const std::vector<std::string>& headers);

// Las líneas de cada celda con la fuente actual; toda celda tiene al menos una línea.
LineasCeldas splitCells(Documento& pdf, const std::vector<std::string>& row, double colW,
                        double pad);

// lineH por el mayor número de líneas, contando al menos 1.
double maxHeight(const LineasCeldas& split, double lineH);

// El mayor número de líneas; 0 para una fila sin celdas.
int maxLinesCount(const LineasCeldas& split);

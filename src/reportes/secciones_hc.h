// Historias clínicas: respuestas agrupadas por sección, una tabla Pregunta/Respuesta por sección.
#pragma once

#include <string>
#include <vector>

#include "db/resultado_consulta.h"
#include "reportes/registro_expediente.h"
#include "reportes/reporte.h"

// Una sección con las filas de sus subentradas (sin copiarlas), en el orden de entrada.
struct seccionEntry {
  std::string nombre;
  std::vector<const Fila*> filas;
};

// Agrupa por "Sección" ("—" si falta o está vacía), en orden de primera aparición.
std::vector<seccionEntry> agruparSecciones(const std::vector<registroExpediente>& subRegistros);

// Imprime las secciones en la posición actual: nombre en negrita, regla gris y tabla.
void registrosHCySecciones(Reporte& r, const std::vector<registroExpediente>& subRegistros);

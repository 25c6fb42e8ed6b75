// Una entrada del expediente clínico de un paciente.
#pragma once

#include <string>
#include <vector>

#include "db/resultado_consulta.h"

struct registroExpediente {
  std::string etiqueta;                          // título impreso
  std::string fechaSort;                         // clave de orden (celda "_sort")
  std::vector<std::string> cols;                 // etiquetas en orden de impresión
  Fila row;                                      // las celdas de la entrada
  std::string tituloTabla;                       // título de la tabla de subentradas
  std::vector<registroExpediente> subRegistros;  // subentradas
  bool conSecciones = false;                     // subentradas por sección (historia clínica)
};

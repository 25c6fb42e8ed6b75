// Una entrada del expediente clínico de un paciente. Se refiere a una fila de un resultado que
// vive al menos tanto como ella.
#pragma once

#include <string>
#include <vector>

#include "db/resultado_consulta.h"

struct registroExpediente {
  std::string etiqueta;                          // título impreso
  std::string fechaSort;                         // clave de orden (celda "_sort")
  std::vector<std::string> cols;                 // etiquetas en orden de impresión
  const Fila* row = nullptr;                     // la fila del resultado, sin copiarla
  std::string tituloTabla;                       // título de la tabla de subentradas
  std::vector<registroExpediente> subRegistros;  // subentradas
  bool conSecciones = false;                     // subentradas por sección (historia clínica)
};

// Las celdas de la entrada; una fila vacía si no tiene.
inline const Fila& filaDe(const registroExpediente& r) {
  static const Fila vacia;
  return r.row ? *r.row : vacia;
}

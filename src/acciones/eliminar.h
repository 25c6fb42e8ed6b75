// Acción eliminar: borra la carpeta y los archivos ZIP de una exportación.
#pragma once

#include <string>

struct [[nodiscard]] SalidaAccion {
  int codigo = 0;
  std::string salida;  // para la salida estándar
  std::string error;   // para el error estándar
};

// Borra exportaciones/<db>, <db>.zip, <db>_Registros.zip, <db>_Archivos.zip y <db>_registros.zip.
SalidaAccion eliminarExportacion(const std::string& dbName);

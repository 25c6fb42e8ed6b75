// Acción eliminar: borra la carpeta y los archivos ZIP de una exportación.
#pragma once

#include <string>

struct [[nodiscard]] SalidaAccion {
  int codigo = 0;
  std::string salida;  // para la salida estándar
  std::string error;   // para el error estándar
};

// Borra exportaciones/<db>, <db>.zip y el temporal que dejó una exportación muerta de <db>; también
// <db>_Registros.zip, <db>_Archivos.zip y <db>_registros.zip cuando no pueden ser el archivo de
// otra base. Rehúsa mientras se exporta <db>, y si un candado no sirve (no es un archivo regular o
// no se puede abrir): entonces no se sabría.
SalidaAccion eliminarExportacion(const std::string& dbName);

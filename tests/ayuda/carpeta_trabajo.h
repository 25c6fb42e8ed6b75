// Ayudas de las pruebas para la carpeta de trabajo y los archivos de muestra.
#pragma once

#include <string>

#include "ayuda/proceso.h"

// Carpeta temporal que es la carpeta de trabajo mientras vive; vuelve a la anterior al salir.
class CarpetaDeTrabajo {
 public:
  CarpetaDeTrabajo();
  ~CarpetaDeTrabajo();
  const std::string& ruta() const { return tmp_.ruta(); }

 private:
  CarpetaTemporal tmp_;
  std::string previa_;
};

// Crea las carpetas de la ruta y escribe el archivo.
void crearArchivo(const std::string& ruta, const std::string& contenido);

// Lo que un mensaje de error agrega al nombrar relativa, un archivo de la carpeta de trabajo
// carpeta (la actual si está vacía): " (ruta completa: <carpeta sin enlaces>/<relativa>)".
std::string rutaCompletaEn(const std::string& relativa, const std::string& carpeta = "");

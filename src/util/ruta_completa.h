// La ruta absoluta de un archivo de la carpeta de trabajo, para nombrarlo en un mensaje de error.
#pragma once

#include <string>

// ruta, relativa a la carpeta actual, como ruta absoluta y sin "." ni ".."; "" si ruta está vacía
// o ya es absoluta, o si no se puede saber la carpeta actual.
std::string rutaCompleta(const std::string& ruta);

// mensaje seguido de " (ruta completa: <rutaCompleta(ruta)>)", o mensaje tal cual si no hay ruta
// completa o si mensaje ya la nombra.
std::string conRutaCompleta(std::string mensaje, const std::string& ruta);

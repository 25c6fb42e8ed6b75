// Lectura y escritura de archivos completos.
#pragma once

#include <string>

#include "util/resultado.h"

// Contenido completo de un archivo regular; error si no existe, es carpeta o no se lee.
Resultado<std::string> leerArchivoCompleto(const std::string& ruta);

// Crea la carpeta con todos sus padres (0755 antes de la umask); una existente está bien.
Estado crearCarpetas(const std::string& ruta);

// Borra ruta con todo lo que contiene; no existir no es error.
Estado eliminarTodo(const std::string& ruta);

// Recorrido de una carpeta para el archivo: nombre de cada entrada, ZIP64 y apertura de archivos.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/resultado.h"

// Lo que hace cada forma de empacar con un archivo del recorrido.
struct EmpaqueArchivo {
  // Abre la entrada nombre; zip64: el archivo es tan grande que su entrada necesita ZIP64.
  std::function<Estado(const std::string& nombre, bool zip64)> abrirEntrada;
  // Empaca todo el contenido del archivo abierto fd, de tamano bytes al abrirlo (puede cambiar
  // mientras se lee); ruta solo sirve para los mensajes de error.
  std::function<Estado(int fd, std::uint64_t tamano, const std::string& ruta)> empacarContenido;
};

// Por cada archivo bajo origen, en el orden del recorrido: abre el archivo sin esperar nunca, abre
// su entrada "prefijo/rel" y empaca su contenido; las carpetas y los no regulares (FIFO, socket,
// dispositivo o enlace a uno) se saltan. Devuelve el primer error.
Estado empacarCarpeta(const std::string& origen, const std::string& prefijo,
                      const EmpaqueArchivo& empaque);

// Ayudas de las pruebas del archivo cifrado: carpeta de trabajo, contenidos y procesos sin
// privilegios.
#pragma once

#include <functional>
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

// Bytes pseudoaleatorios (incompresibles) deterministas.
std::string bytesAleatorios(std::size_t n, unsigned semilla);

// Texto compresible de unos n bytes.
std::string textoRepetido(std::size_t n);

// Campo extra de ruta Unicode (0x7075) que espera un nombre UTF-8 válido que no es ASCII: versión
// 1, CRC-32 del nombre y el nombre; vacío para un nombre ASCII.
std::string rutaUnicodeEsperada(const std::string& nombre);

// Crea las carpetas de la ruta y escribe el archivo.
void crearArchivo(const std::string& ruta, const std::string& contenido);

// Ejecuta fn en un proceso hijo; como root, el hijo pasa antes al usuario nobody (65534).
// Devuelve lo que fn devolvió (o un texto que explica por qué el hijo no terminó bien).
std::string enProcesoSinPrivilegios(const std::function<std::string()>& fn);

// Verdadero si el proceso corre como root.
bool esRoot();

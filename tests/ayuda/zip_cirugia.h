// Archivos ZIP dañados a propósito a partir de uno bueno: entradas quitadas o injertadas con sus
// desplazamientos corregidos, campos cambiados en un encabezado, bytes ajenos entre las entradas,
// el registro final en forma ZIP64; y archivos que escribe a propósito quien tiene la contraseña.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ayuda/lector_zip.h"

// Una entrada de un archivo partido: lo que ocupa en los datos y su registro central.
struct PiezaEntrada {
  std::string antes;    // bytes ajenos antes de su encabezado local (nada en un archivo bueno)
  std::string local;    // encabezado local, datos y descriptor
  std::string central;  // registro central; armarZip corrige su desplazamiento
};

// Un archivo sin ZIP64 partido en sus piezas, para cambiarlas y volver a armarlo.
struct PiezasZip {
  std::vector<PiezaEntrada> entradas;
  std::string antesDelCentral;  // bytes ajenos entre la última entrada y el directorio central
};

// Las piezas del archivo ruta.
PiezasZip partirZip(const std::string& ruta);

// Arma el archivo: cada entrada tras sus bytes ajenos, con el desplazamiento de su registro
// central corregido, el directorio central y el registro final.
std::string armarZip(const PiezasZip& p);

// Bytes del archivo ruta sin la entrada i (encabezado local, datos, descriptor y registro central).
std::string quitarEntrada(const std::string& ruta, std::size_t i);

// Bytes del archivo ruta con la entrada i del archivo otro agregada al final de sus entradas.
std::string injertarEntrada(const std::string& ruta, const std::string& otro, std::size_t i);

// Escribe n bytes little-endian de v en s desde pos.
void ponerLE(std::string& s, std::size_t pos, std::uint64_t v, int n);

// El nombre de un encabezado (local o central).
std::string nombreDe(const std::string& encabezado, bool central);
// Cambia el nombre de un encabezado, con su largo.
void cambiarNombre(std::string& encabezado, bool central, const std::string& nombre);

// Los datos del campo extra id de un encabezado, o nullopt si no está.
std::optional<std::string> extraDe(const std::string& encabezado, bool central, std::uint16_t id);
// Pone datos como el campo extra id de un encabezado (en su lugar, o al final si no estaba); con
// nullopt lo quita. Corrige el largo de los campos extra.
void cambiarExtra(std::string& encabezado, bool central, std::uint16_t id,
                  const std::optional<std::string>& datos);

// Los bytes con su registro final en la forma ZIP64, como lo escribe un archivo de más de 65,535
// entradas: el registro final ZIP64 y su localizador antes del registro final, cuyos campos
// dicen 0xFFFF y 0xFFFFFFFF. Solo para un archivo sin ZIP64 y sin comentario.
std::string conFinalZip64(const std::string& bytes);

using EntradasPrueba = std::vector<std::pair<std::string, std::string>>;  // (nombre, contenido)

// Escribe en ruta, con la contraseña clave, una entrada Deflate por cada (nombre, contenido), en su
// orden: lo que haría quien tiene la contraseña y arma un archivo a su gusto.
void escribirCifrado(const std::string& ruta, const EntradasPrueba& entradas,
                     const std::string& clave);

// El texto de SHA256SUMS.txt para entradas, una línea por entrada.
std::string listaSumasDe(const EntradasPrueba& entradas);

// escribirCifrado de entradas y, al final, su lista.
void escribirConLista(const std::string& ruta, const EntradasPrueba& entradas,
                      const std::string& clave);

/*
 * Checks an entry name in a fixed order and returns the text of the first problem found, or
 * nullptr. The empty test comes first because later ones read nombre[0].
 */
#include "zip/formato/nombre_entrada.h"

#include "util/utf8.h"

namespace {

bool esSeparador(char c) {
  return c == '/' || c == '\\';
}

bool esLetra(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Verdadero si algún segmento entre separadores es "..".
bool subeDeCarpeta(std::string_view nombre) {
  std::size_t inicio = 0;
  // Runs one step past the last character so the final segment is tested too: in "a/..", i = 4
  // closes the segment "..". A name like "a..b" passes, since only a whole segment counts.
  for (std::size_t i = 0; i <= nombre.size(); i++) {
    if (i < nombre.size() && !esSeparador(nombre[i])) continue;
    if (nombre.substr(inicio, i - inicio) == "..") return true;
    inicio = i + 1;
  }
  return false;
}

}  // namespace

const char* problemaNombreEntrada(std::string_view nombre) {
  if (nombre.empty()) return "el nombre de la entrada está vacío";
  if (nombre.find('\0') != std::string_view::npos) return "el nombre tiene un byte nulo";
  if (!esUtf8Valido(nombre)) return "el nombre no es UTF-8 válido";
  if (esSeparador(nombre[0])) return "el nombre es una ruta absoluta";
  if (nombre.size() >= 2 && esLetra(nombre[0]) && nombre[1] == ':')
    return "el nombre empieza con una letra de unidad";
  if (subeDeCarpeta(nombre)) return "el nombre tiene un segmento \"..\" que sale de la carpeta";
  return nullptr;
}

// Decodificación y codificación de UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Largo de la secuencia UTF-8 válida que empieza en i (0 si no es válida) y su punto de código.
std::size_t decodificarUtf8(std::string_view s, std::size_t i, char32_t& cp);

// Verdadero si s entero es UTF-8 válido (sin formas largas ni sustitutos).
bool esUtf8Valido(std::string_view s);

// Marca de un byte que no empieza una secuencia UTF-8 válida.
inline constexpr char32_t kByteInvalido = 0xFFFFFFFF;

// Llama fn(cp, bytes) por cada carácter de s en orden; cada byte de una secuencia inválida llega
// solo, con cp = kByteInvalido.
template <class Fn>
void recorrerUtf8(std::string_view s, Fn fn) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t n = decodificarUtf8(s, i, cp);
    if (n == 0) {
      cp = kByteInvalido;
      n = 1;
    }
    fn(cp, s.substr(i, n));
    i += n;
  }
}

// Puntos de código de s; cada byte de una secuencia inválida da U+FFFD.
void aPuntosDeCodigo(std::string_view s, std::u32string& salida);

// Agrega el punto de código c en UTF-8.
void agregarUtf8(std::string& s, char32_t c);

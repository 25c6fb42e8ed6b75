// Normalización Unicode NFC (utf8proc) de textos UTF-8.
#pragma once

#include <cstdlib>
#include <memory>
#include <string_view>

// Libera con free la memoria que entregó una biblioteca de C.
struct LiberaMalloc {
  void operator()(void* p) const noexcept { std::free(p); }
};
// Texto reservado con malloc, con dueño único.
using BufferMalloc = std::unique_ptr<char, LiberaMalloc>;

// El texto en NFC. Si ya lo está sin duda (ASCII, español: ninguna marca combinante ni
// carácter con descomposición canónica) devuelve el mismo texto sin copiar ni reservar; si no,
// deja la copia normalizada en buffer y devuelve una vista de ella. Un texto con UTF-8
// inválido se devuelve tal cual.
std::string_view normalizarNFC(std::string_view texto, BufferMalloc& buffer);

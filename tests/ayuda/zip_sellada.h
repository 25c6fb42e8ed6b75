// Una entrada Sellado que la prueba sella por su cuenta, como los trabajadores del archivo: un
// flujo Deflate cualquiera (comprimido o en bloques almacenados) cifrado y autenticado aquí.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/resultado.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/escritura/escritor_zip.h"

class EntradaSelladaDePrueba {
 public:
  EntradaSelladaDePrueba(EscritorZip& w, const MaterialAes& material)
      : w_(w), material_(material) {}

  // Abre en el escritor la entrada nombre en modo Sellado con el material dado.
  Estado abrir(const std::string& nombre, bool zip64 = false);
  // Cifra en su lugar n bytes del flujo (que traen original bytes en claro) y los escribe.
  Estado escribir(std::uint8_t* flujo, std::size_t n, std::uint64_t original);
  // Da al escritor el SHA-256 y el código de autenticación de lo escrito.
  Estado terminar(const ResumenBinario& resumen);

 private:
  EscritorZip& w_;
  MaterialAes material_;
  CifradorAes cifrador_;
};

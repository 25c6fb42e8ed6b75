/*
 * Turns objects into PDF bytes and remembers where they start, so the xref table can be written
 * last. A number comes from reservar, abrir records the current position for it, and terminar
 * lists the positions in number order. Objects may therefore be written in a different order from
 * their numbers, but a reserved number must be opened before terminar or its entry keeps offset 0.
 */
#include "pdf/serializacion.h"

#include <cstdio>

#include "util/compresor_deflate.h"

Resultado<std::string> comprimirFlate(std::string_view datos, int nivel) {
  // Window bits of 15, positive, produce the zlib wrapper that FlateDecode expects, unlike the raw
  // Deflate used for pages.
  std::shared_ptr<CompresorDeflate> compresor = compresorDelHilo(nivel, 15);
  if (!compresor->reiniciar()) return Error{"zlib: no se pudo iniciar la compresión"};
  z_stream& z = compresor->z();
  std::string salida;
  // deflateBound covers the worst case, so one deflate call with Z_FINISH can complete; the string
  // is cut to the real size afterwards.
  salida.resize(deflateBound(&z, static_cast<uLong>(datos.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  z.avail_in = static_cast<uInt>(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(salida.data());
  z.avail_out = static_cast<uInt>(salida.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return Error{"zlib: la compresión falló"};
  salida.resize(z.total_out);
  return salida;
}

ObjetoPDF EscritorObjetos::reservar() {
  desplazamientos.push_back(0);
  return ObjetoPDF{static_cast<int>(desplazamientos.size())};
}

void EscritorObjetos::abrir(ObjetoPDF n) {
  desplazamientos[static_cast<std::size_t>(n.numero) - 1] = posicion();
  agregarEntero(salida, n.numero);
  salida += " 0 obj\n";
}

void EscritorObjetos::cerrar() {
  salida += "endobj\n";
}

Estado EscritorObjetos::flujo(ObjetoPDF n, std::string_view dicExtra, std::string_view datos,
                              int nivel) {
  auto comprimido = comprimirFlate(datos, nivel);
  if (!comprimido) return comprimido.error();
  flujoComprimido(n, dicExtra, comprimido.valor());
  return exito();
}

void EscritorObjetos::flujoComprimido(ObjetoPDF n, std::string_view dicExtra,
                                      std::string_view zlib) {
  abrir(n);
  salida += "<</Filter /FlateDecode /Length ";
  agregarEntero(salida, static_cast<long long>(zlib.size()));
  if (!dicExtra.empty()) {
    salida.push_back(' ');
    salida += dicExtra;
  }
  salida += ">>\nstream\n";
  salida += zlib;
  salida += "\nendstream\n";
  cerrar();
}

Estado EscritorObjetos::terminar(ObjetoPDF raiz, std::optional<ObjetoPDF> info) {
  // Taken before the table is written, because startxref must point at the word xref.
  std::uint64_t inicioXref = posicion();
  salida += "xref\n0 ";
  // One more than the objects, for the free entry 0: 7 objects give "0 8".
  agregarEntero(salida, static_cast<long long>(desplazamientos.size()) + 1);
  salida += "\n0000000000 65535 f \n";
  char linea[24];
  for (std::uint64_t d : desplazamientos) {
    // Entries must be exactly 20 bytes, hence the padding and the space before the newline; offset
    // 15 becomes 0000000015.
    std::snprintf(linea, sizeof(linea), "%010llu 00000 n \n", static_cast<unsigned long long>(d));
    salida += linea;
    if (!estado()) return estado();
  }
  salida += "trailer\n<</Size ";
  agregarEntero(salida, static_cast<long long>(desplazamientos.size()) + 1);
  salida += " /Root ";
  agregarEntero(salida, raiz.numero);
  salida += " 0 R";
  if (info) {
    salida += " /Info ";
    agregarEntero(salida, info->numero);
    salida += " 0 R";
  }
  salida += ">>\nstartxref\n";
  agregarEntero(salida, static_cast<long long>(inicioXref));
  salida += "\n%%EOF\n";
  return salida.vaciar();
}

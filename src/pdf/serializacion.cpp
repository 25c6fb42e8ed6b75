#include "pdf/serializacion.h"

#include <cstdio>

#include "util/compresor_deflate.h"

Resultado<std::string> comprimirFlate(std::string_view datos, int nivel) {
  std::shared_ptr<CompresorDeflate> compresor = compresorDelHilo(nivel, 15);
  if (!compresor->reiniciar()) return Error{"zlib: no se pudo iniciar la compresión"};
  z_stream& z = compresor->z();
  std::string salida;
  salida.resize(deflateBound(&z, static_cast<uLong>(datos.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  z.avail_in = static_cast<uInt>(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(salida.data());
  z.avail_out = static_cast<uInt>(salida.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return Error{"zlib: la compresión falló"};
  salida.resize(z.total_out);
  return salida;
}

int EscritorObjetos::reservar() {
  desplazamientos.push_back(0);
  return static_cast<int>(desplazamientos.size());
}

void EscritorObjetos::abrir(int n) {
  desplazamientos[static_cast<std::size_t>(n) - 1] = posicion();
  agregarEntero(salida, n);
  salida += " 0 obj\n";
}

void EscritorObjetos::cerrar() {
  salida += "endobj\n";
}

Estado EscritorObjetos::flujo(int n, std::string_view dicExtra, std::string_view datos, int nivel) {
  auto comprimido = comprimirFlate(datos, nivel);
  if (!comprimido) return comprimido.error();
  flujoComprimido(n, dicExtra, comprimido.valor());
  return exito();
}

void EscritorObjetos::flujoComprimido(int n, std::string_view dicExtra, std::string_view zlib) {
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

Estado EscritorObjetos::terminar(int raiz, int info) {
  std::uint64_t inicioXref = posicion();
  salida += "xref\n0 ";
  agregarEntero(salida, static_cast<long long>(desplazamientos.size()) + 1);
  salida += "\n0000000000 65535 f \n";
  char linea[24];
  for (std::uint64_t d : desplazamientos) {
    std::snprintf(linea, sizeof(linea), "%010llu 00000 n \n", static_cast<unsigned long long>(d));
    salida += linea;
    if (!estado()) return estado();
  }
  salida += "trailer\n<</Size ";
  agregarEntero(salida, static_cast<long long>(desplazamientos.size()) + 1);
  salida += " /Root ";
  agregarEntero(salida, raiz);
  salida += " 0 R";
  if (info > 0) {
    salida += " /Info ";
    agregarEntero(salida, info);
    salida += " 0 R";
  }
  salida += ">>\nstartxref\n";
  agregarEntero(salida, static_cast<long long>(inicioXref));
  salida += "\n%%EOF\n";
  return salida.vaciar();
}

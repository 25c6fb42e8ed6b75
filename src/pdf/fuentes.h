// Fuentes TrueType: mapa de caracteres y anchos, cargadas una vez por proceso.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/resultado.h"

struct hb_face_t;

// Libera una cara de HarfBuzz; se define en fuentes.cpp para no exponer hb.h.
struct BorraCaraHB {
  void operator()(hb_face_t* cara) const;
};
// Cara de HarfBuzz con dueño único.
using CaraHB = std::unique_ptr<hb_face_t, BorraCaraHB>;

// Una fuente TrueType leída y medida; inmutable y compartida por todos los documentos.
struct FuenteTTF {
  std::string ruta;
  std::string datos;     // el archivo completo; la cara lee de aquí y se destruye antes
  CaraHB cara;           // guarda su propia referencia al blob de datos
  std::string nombrePS;  // nombre PostScript sin blancos
  unsigned numGlifos = 0;
  std::vector<std::uint16_t> gidPorCar;    // carácter BMP → glifo (0 si falta)
  std::vector<std::uint16_t> anchoPorCar;  // carácter BMP → avance en milésimas
  std::vector<std::uint16_t> anchoPorGid;  // glifo → avance en milésimas
  int ascenso = 0, descenso = 0, alturaMayus = 0;
  int caja[4] = {0, 0, 0, 0};  // xMin yMin xMax yMax en milésimas
  double anguloItalica = 0;
  bool negrita = false;
};

// Carga la fuente de ruta, o la toma de la caché del proceso si ya se cargó.
// El error nombra la ruta con el mensaje del sistema operativo.
Resultado<std::shared_ptr<const FuenteTTF>> cargarFuente(const std::string& ruta);

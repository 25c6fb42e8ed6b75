// Una exportación que espera a un servidor que acepta y nunca contesta.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ayuda/proceso.h"
#include "ayuda/proceso_en_curso.h"

// Carpeta de trabajo con assets/ y un config.json que apunta a un servidor mudo. Cada prueba usa
// su propia dirección, así que pueden correr a la vez.
class ExportacionMuda : public ::testing::Test {
 protected:
  void SetUp() override;
  // Escucha en ip:3306 y escribe config.json con ese host y segundos de espera al conectar; falso
  // si no se puede escuchar.
  bool escuchar(const std::string& ip, int segundos);
  std::string ex(const std::string& n) { return dir.en("exportaciones/" + n); }
  std::string estatus() { return leerArchivo(ex("estatus.json")); }
  // Lanza un exportar de clinica_a que queda esperando al servidor mudo; las señales de ignoradas
  // le llegan ignoradas.
  std::unique_ptr<ProcesoEnCurso> exportarColgado(const std::vector<std::string>& extra,
                                                  const std::vector<int>& ignoradas = {});

  CarpetaTemporal dir;
  std::unique_ptr<ServidorMudo> mudo;
};

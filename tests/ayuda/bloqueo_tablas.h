// Tablas de una base bloqueadas desde la prueba: la exportación espera en su siguiente lectura de
// ellas (candado de metadatos) hasta que la prueba las suelta.
#pragma once

#include <string>
#include <vector>

#include "db/conexion.h"

class BloqueoTablas {
 public:
  // LOCK TABLES ... WRITE de tablas en base, desde una conexión propia; lanza si falla.
  BloqueoTablas(const std::string& base, const std::vector<std::string>& tablas);
  // Suelta las tablas si siguen tomadas.
  ~BloqueoTablas();
  BloqueoTablas(const BloqueoTablas&) = delete;
  BloqueoTablas& operator=(const BloqueoTablas&) = delete;

  // Ejecuta sql en la conexión que tiene el bloqueo (solo puede tocar las tablas bloqueadas).
  void ejecutar(const std::string& sql);
  // Espera hasta segundos a que otra conexión de la base espere el candado de metadatos.
  bool esperarQueAlguienEspere(double segundos = 30);
  // UNLOCK TABLES: la exportación sigue.
  void soltar();

 private:
  std::string base_;
  ConexionDB db_;
  bool tomado_ = false;
};

// Un proceso de prueba que corre mientras la prueba sigue, y un servidor que nunca responde.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ayuda/proceso.h"

// build/exportador lanzado en cwd; su salida y su error van a archivos temporales.
class ProcesoEnCurso {
 public:
  // Las señales de ignoradas llegan ignoradas al programa, como con nohup.
  ProcesoEnCurso(const std::vector<std::string>& args, const std::string& cwd,
                 const std::vector<int>& ignoradas = {});
  // Si sigue vivo, lo mata con SIGKILL y lo espera.
  ~ProcesoEnCurso();
  ProcesoEnCurso(const ProcesoEnCurso&) = delete;
  ProcesoEnCurso& operator=(const ProcesoEnCurso&) = delete;

  pid_t pid() const { return pid_; }
  // Verdadero mientras no haya terminado.
  bool vivo();
  // Espera el fin y devuelve su estado, su salida y su error.
  SalidaProceso esperar();
  void senal(int sig);

 private:
  pid_t pid_ = -1;
  bool terminado_ = false;
  int estado_ = 0;
  std::string rutaSalida_, rutaError_;
};

// Espera hasta segundos a que cond sea verdadera; devuelve su último valor.
template <class F>
bool esperarHasta(F cond, double segundos = 30) {
  for (int i = 0; i < static_cast<int>(segundos * 100); ++i) {
    if (cond()) return true;
    usleep(10000);
  }
  return cond();
}

// Escucha en ip:3306 y acepta conexiones sin mandarles nada (un servidor colgado).
class ServidorMudo {
 public:
  explicit ServidorMudo(const std::string& ip);
  // Cierra las conexiones aceptadas y deja de escuchar.
  ~ServidorMudo();
  ServidorMudo(const ServidorMudo&) = delete;
  ServidorMudo& operator=(const ServidorMudo&) = delete;
  bool ok() const { return escucha_ >= 0; }
  // Conexiones aceptadas hasta ahora.
  int aceptadas() const { return aceptadas_.load(); }

 private:
  int escucha_ = -1;
  std::atomic<bool> fin_{false};
  std::atomic<int> aceptadas_{0};
  std::vector<int> clientes_;
  std::thread hilo_;
};

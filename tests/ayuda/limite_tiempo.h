// Correr un programa con un límite de tiempo: una prueba de algo que podía colgarse termina igual.
#pragma once

#include <string>
#include <vector>

#include "ayuda/proceso.h"

struct SalidaLimitada {
  SalidaProceso salida;
  bool colgado = false;  // no terminó a tiempo y se mató con SIGKILL
};

// Ejecuta argv (argv[0] es la ruta del programa) en cwd con entrada vacía; si no termina en
// segundos, lo mata. Devuelve su estado, su salida y su error. En el hijo, antes de execv, llama a
// preparar si no es nula (si falla, el hijo termina con 126).
SalidaLimitada ejecutarConLimite(const std::vector<std::string>& argv, const std::string& cwd,
                                 double segundos, bool (*preparar)() = nullptr);

// Recorrido de una carpeta en profundidad, cada carpeta en orden de bytes de sus nombres.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Un paso del recorrido: una carpeta, un archivo (o cualquier cosa que no sea carpeta) o un error.
struct PasoRecorrido {
  std::string ruta;  // origen unido con la ruta relativa
  std::string rel;   // ruta relativa a origen con "/" entre niveles; vacía para origen
  bool esCarpeta = false;
  bool noRegular = false;  // FIFO, socket, dispositivo o enlace a uno: no se archiva
  std::string error;       // no vacío: el recorrido falló aquí y termina
};

// Recorre origen (que puede ser un enlace a una carpeta) sin seguir como carpetas los enlaces
// simbólicos que encuentra dentro.
class RecorridoCarpeta {
 public:
  explicit RecorridoCarpeta(std::string origen);
  // Llena paso con el siguiente elemento; falso al terminar (o después de un error).
  bool siguiente(PasoRecorrido& paso);

 private:
  struct Nivel {
    std::string ruta;
    std::string rel;
    std::vector<std::string> nombres;
    std::size_t indice = 0;
  };
  bool visitar(const std::string& ruta, const std::string& rel, PasoRecorrido& paso);

  std::string origen_;
  bool iniciado_ = false;
  bool terminado_ = false;
  std::vector<Nivel> pila_;
};

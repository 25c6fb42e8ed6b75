// Recorrido de una carpeta en profundidad, cada carpeta en orden de bytes de sus nombres: lo que
// se archiva y lo que se cuenta de ella; y el listado ordenado de una sola carpeta.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Agrega a nombres las entradas de la carpeta (sin "." ni "..") en orden de bytes;
// devuelve el texto del error si no se puede listar, vacío si no.
std::string listarOrdenado(const std::string& ruta, std::vector<std::string>& nombres);

// Qué es un elemento del recorrido.
enum class TipoPaso {
  carpeta,     // se recorre (también la que se alcanza por un enlace)
  archivo,     // archivo regular o enlace a uno: se archiva y se cuenta
  noRegular,   // FIFO, socket, dispositivo o enlace a uno: queda fuera
  enlaceRoto,  // enlace cuyo destino no existe: queda fuera
  ciclo,       // carpeta que ya está en la ruta que lleva a ella: queda fuera
};

// Un paso del recorrido: un elemento o un error.
struct PasoRecorrido {
  std::string ruta;  // origen unido con la ruta relativa
  std::string rel;   // ruta relativa a origen con "/" entre niveles; vacía para origen
  TipoPaso tipo = TipoPaso::archivo;
  std::uint64_t bytes = 0;  // de un archivo: su tamaño, o el de su destino si es un enlace
  std::string error;        // no vacío: el recorrido falló aquí y termina
};

// Recorre origen siguiendo los enlaces a carpetas, salvo los que llevan a una carpeta de su propia
// ruta. Con omitirIlegibles, lo que no se puede examinar ni listar se salta en silencio en vez de
// terminar con error.
class RecorridoCarpeta {
 public:
  explicit RecorridoCarpeta(std::string origen, bool omitirIlegibles = false);
  // Llena paso con el siguiente elemento; falso al terminar (o después de un error).
  bool siguiente(PasoRecorrido& paso);

 private:
  struct Nivel {
    std::string ruta;
    std::string rel;
    dev_t dispositivo = 0;
    ino_t nodo = 0;
    std::vector<std::string> nombres;
    std::size_t indice = 0;
  };
  // Falso si el elemento se salta en silencio (solo con omitirIlegibles).
  bool visitar(const std::string& ruta, const std::string& rel, PasoRecorrido& paso);
  bool enLaRuta(dev_t dispositivo, ino_t nodo) const;
  void fallar(PasoRecorrido& paso, std::string error);

  std::string origen_;
  bool omitirIlegibles_;
  bool iniciado_ = false;
  bool terminado_ = false;
  std::vector<Nivel> pila_;
};

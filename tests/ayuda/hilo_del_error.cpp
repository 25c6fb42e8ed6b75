#include "ayuda/hilo_del_error.h"

#include <thread>

#include "ayuda/proceso.h"
#include "run/estatus.h"

namespace {

// El observador es un puntero a función: lo que necesita queda aquí.
std::thread::id hiloQueAnota;
std::string rutaAnotada;

void anotar(const Estatus& e) {
  if (e.Estatus != EstadoExportacion::Error) return;
  escribirArchivo(rutaAnotada, std::this_thread::get_id() == hiloQueAnota ? "principal" : "otro");
}

}  // namespace

void anotarHiloDelError(const std::string& ruta) {
  hiloQueAnota = std::this_thread::get_id();
  rutaAnotada = ruta;
  observarEstatus(&anotar);
}

// Los pacientes en dos turnos: el flujo principal obtiene las filas de cada uno (sus líneas de
// bitácora quedan retenidas) y un hilo de dibujo, en el orden de entrega, escribe esas líneas y
// dibuja y guarda sus documentos. Mientras se dibuja un paciente se obtiene a lo más el siguiente.
// El hilo de dibujo no termina la corrida: deja su primer error y para, y el flujo principal lo
// recibe al entregar o al terminar y toma el camino fatal.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "run/bitacora.h"
#include "util/primer_error.h"
#include "util/resultado.h"

class TurnosPacientes {
 public:
  TurnosPacientes() = default;
  // Como terminar, sin mirar su error.
  ~TurnosPacientes();
  TurnosPacientes(const TurnosPacientes&) = delete;
  TurnosPacientes& operator=(const TurnosPacientes&) = delete;

  // Arranca el hilo de dibujo; error si el sistema no lo crea.
  Estado arrancar();
  // Empieza un paciente: desde ahora las líneas de este hilo quedan retenidas para él.
  void empezar();
  // El hilo de dibujo escribirá las líneas retenidas hasta ahora y luego hará paso; las siguientes
  // quedan para después de él. Si paso falla, el hilo no escribe ni hace nada más.
  void agregarPaso(std::function<Estado()> paso);
  // Deja de retener y entrega el paciente al hilo de dibujo, una vez dibujado el anterior. Si el
  // dibujo ya falló, no lo entrega y devuelve ese error.
  Estado entregar();
  // Espera a que se dibujen todos los pacientes entregados y a que el hilo termine; devuelve el
  // primer error del dibujo.
  Estado terminar();
  // Para una falla de este hilo con el paciente en curso: entrega lo que ya tiene (sus pasos y sus
  // líneas retenidas hasta la falla), espera a que se haga todo y devuelve el error que termina la
  // corrida: el del dibujo si falló antes, si no propio. La bitácora, el estatus y los archivos
  // quedan como si todo fuera en un solo hilo.
  Error fallar(Error propio);

 private:
  struct Paso {
    LineasRetenidas lineas;  // se escriben antes de hacerlo
    std::function<Estado()> hacer;
  };
  struct Paciente {
    std::vector<Paso> pasos;
    LineasRetenidas resto;  // las retenidas tras el último paso
  };

  // Escribe las líneas y hace los pasos del paciente, en orden, hasta el primero que falle.
  static Estado completar(Paciente& p);
  void dibujar();

  std::unique_ptr<Paciente> actual_;  // el que obtiene este hilo
  std::mutex mu_;
  std::condition_variable cambio_;
  std::deque<std::unique_ptr<Paciente>> entregados_;  // sin empezar a dibujar
  std::size_t sinTerminar_ = 0;                       // entregados y aún no dibujados
  bool cerrado_ = false;
  PrimerError error_;  // el del dibujo
  std::thread hilo_;
};

// Los pacientes en dos turnos: el flujo principal obtiene las filas de cada uno (sus líneas de
// bitácora quedan retenidas) y un hilo de dibujo, en el orden de entrega, escribe esas líneas y
// dibuja y guarda sus documentos. Mientras se dibuja un paciente se obtiene a lo más el siguiente.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "run/bitacora.h"

class TurnosPacientes {
 public:
  // Arranca el hilo de dibujo (si el sistema no lo crea, termina por logFatal) y fija lo que hace
  // un logFatal de este hilo: esperar a que se haga todo lo entregado y los pasos ya agregados del
  // paciente en curso, y escribir después las líneas que retuvo hasta la falla; la bitácora y el
  // estatus quedan como si todo fuera en un solo hilo.
  TurnosPacientes();
  // Como terminar, y quita lo fijado para logFatal.
  ~TurnosPacientes();
  TurnosPacientes(const TurnosPacientes&) = delete;
  TurnosPacientes& operator=(const TurnosPacientes&) = delete;

  // Empieza un paciente: desde ahora las líneas de este hilo quedan retenidas para él.
  void empezar();
  // El hilo de dibujo escribirá las líneas retenidas hasta ahora y luego hará paso; las siguientes
  // quedan para después de él.
  void agregarPaso(std::function<void()> paso);
  // Deja de retener y entrega el paciente al hilo de dibujo, una vez dibujado el anterior.
  void entregar();
  // Espera a que se dibujen todos los pacientes entregados y a que el hilo termine.
  void terminar();

 private:
  struct Paso {
    LineasRetenidas lineas;  // se escriben antes de hacerlo
    std::function<void()> hacer;
  };
  struct Paciente {
    std::vector<Paso> pasos;
    LineasRetenidas resto;  // las retenidas tras el último paso
  };

  // Escribe las líneas y hace los pasos del paciente, en orden.
  static void completar(Paciente& p);
  void dibujar();
  void alFallar();

  std::unique_ptr<Paciente> actual_;  // el que obtiene este hilo
  std::mutex mu_;
  std::condition_variable cambio_;
  std::deque<std::unique_ptr<Paciente>> entregados_;  // sin empezar a dibujar
  std::size_t sinTerminar_ = 0;                       // entregados y aún no dibujados
  bool cerrado_ = false;
  std::thread hilo_;
};

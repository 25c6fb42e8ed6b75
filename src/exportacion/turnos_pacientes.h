// Los pacientes en turnos: el flujo principal obtiene las filas de cada uno (sus líneas de
// bitácora quedan retenidas) y los entrega en orden; varios hilos de dibujo dibujan y escriben sus
// documentos a la vez, cada uno en un temporal que aún no toma su nombre, y el hilo al que le toca
// el paciente entregado más viejo lo confirma: escribe sus líneas, crea su carpeta, da a sus
// documentos su nombre y deja el avance en el estatus. Así la bitácora, el estatus y las carpetas
// avanzan paciente tras paciente, como en un solo hilo, aunque los dibujos terminen en otro orden.
// Ningún hilo de dibujo termina la corrida: el primer error de una confirmación queda guardado y
// todos paran; el flujo principal lo recibe al entregar o al terminar y toma el camino fatal.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "run/bitacora.h"
#include "util/primer_error.h"
#include "util/resultado.h"

// Hilos de dibujo por omisión: uno por núcleo, hasta kMaxHilosDibujo de db/config.h.
int hilosDibujoPorOmision();

// Los hilos pedidos (1 a kMaxHilosDibujo); 0 o menos, los de hilosDibujoPorOmision.
int hilosDibujo(int pedidos);

class TurnosPacientes {
 public:
  // Lo que un dibujo deja para hacer en orden, al confirmar su paciente.
  using Confirmacion = std::function<Estado()>;

  // hilos: cuántos dibujan a la vez (al menos uno). Con uno, un paciente se entrega cuando el
  // anterior terminó y sus páginas se comprimen en un hilo de fondo; con varios, cada hilo
  // comprime las suyas, hay a lo más cuatro por hilo dibujándose o dibujados sin confirmar y
  // esperan a empezar tantos como hilos, o esperan si no es 0 (con un lote de pacientes ya leído,
  // para entregarlo entero y consultar el siguiente mientras se dibuja).
  explicit TurnosPacientes(int hilos = 1, std::size_t esperan = 0);
  // Como terminar, sin mirar su error.
  ~TurnosPacientes();
  TurnosPacientes(const TurnosPacientes&) = delete;
  TurnosPacientes& operator=(const TurnosPacientes&) = delete;

  // Arranca los hilos de dibujo; error si el sistema no crea ninguno (con menos de los pedidos,
  // siguen los que hay).
  Estado arrancar();
  // Empieza un paciente: desde ahora las líneas de este hilo quedan retenidas para él.
  void empezar();
  // Al confirmar el paciente se escribirán las líneas retenidas hasta ahora y luego se hará paso;
  // las siguientes quedan para después de él. Si paso falla, no se escribe ni se hace nada más.
  void agregarPaso(std::function<Estado()> paso);
  // Como agregarPaso con lo que devuelva dibujo, que corre antes, en cualquier hilo de dibujo,
  // quizá mientras se confirman pacientes anteriores: no debe tocar la bitácora, el estatus ni la
  // carpeta del paciente. Su error cuenta como el de ese paso.
  void agregarDibujo(std::function<Resultado<Confirmacion>()> dibujo);
  // Deja de retener y entrega el paciente a los hilos de dibujo; espera mientras haya demasiados
  // entregados sin confirmar o sin empezar a dibujar. Si una confirmación ya falló, no lo entrega
  // y devuelve ese error.
  Estado entregar();
  // Espera a que se confirmen todos los pacientes entregados y a que los hilos terminen; devuelve
  // el primer error.
  Estado terminar();
  // Para una falla de este hilo con el paciente en curso: entrega lo que ya tiene (sus pasos y sus
  // líneas retenidas hasta la falla), espera a que se confirme todo y devuelve el error que
  // termina la corrida: el de una confirmación si falló antes, si no propio. La bitácora, el
  // estatus y los archivos quedan como si todo fuera en un solo hilo.
  Error fallar(Error propio);

 private:
  struct Paso {
    LineasRetenidas lineas;  // se escriben antes de hacerlo
    std::function<Estado()> enOrden;
    std::function<Resultado<Confirmacion>()> dibujo;  // si no es un paso en orden
    std::optional<Resultado<Confirmacion>> dibujado;
  };
  struct Paciente {
    std::vector<Paso> pasos;
    LineasRetenidas resto;  // las retenidas tras el último paso
    bool dibujado = false;
  };

  // Corre los dibujos del paciente hasta el primero que falle y suelta lo que ocupaban.
  void dibujar(Paciente& p) const;
  // Escribe las líneas y hace los pasos del paciente, en orden, hasta el primero que falle.
  static Estado confirmar(Paciente& p);
  // Con el candado: hay un paciente entregado sin empezar y lugar para dibujarlo.
  bool puedeTomar() const;
  // Con el candado: hay un paciente dibujado al frente y nadie confirma.
  bool turnoLibre() const;
  void trabajar(bool comprimirAqui);

  const int hilosPedidos_;
  const std::size_t maxTomados_;      // dibujándose o dibujados sin confirmar
  const std::size_t maxEsperan_;      // entregados sin empezar a dibujar
  const std::size_t maxEnVuelo_;      // entregados sin confirmar
  std::unique_ptr<Paciente> actual_;  // el que obtiene este hilo
  std::mutex mu_;
  std::condition_variable trabajo_, espacio_;
  std::deque<std::unique_ptr<Paciente>> enVuelo_;  // en orden de entrega
  std::size_t tomados_ = 0;  // los primeros de enVuelo_ que un hilo ya empezó a dibujar
  bool confirmando_ = false;
  bool cerrado_ = false;
  PrimerError error_;
  std::vector<std::thread> hilos_;
};

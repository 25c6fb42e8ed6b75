#include "exportacion/turnos_pacientes.h"

#include <system_error>

namespace {

// Pacientes entregados sin terminar cuando este hilo entrega otro: con uno, el siguiente se
// obtiene mientras se dibuja el anterior y la memoria no pasa de dos pacientes.
constexpr std::size_t kMaxSinTerminar = 1;

}  // namespace

Estado TurnosPacientes::completar(Paciente& p) {
  for (Paso& paso : p.pasos) {
    escribirRetenidas(paso.lineas);
    if (Estado e = paso.hacer(); !e) return e;
  }
  escribirRetenidas(p.resto);
  return exito();
}

Estado TurnosPacientes::arrancar() {
  try {
    hilo_ = std::thread([this] { dibujar(); });
  } catch (const std::system_error& e) {
    return Error{std::string("no se pudo crear el hilo de dibujo: ") + e.what()};
  }
  return exito();
}

TurnosPacientes::~TurnosPacientes() {
  retenerLineas(nullptr);
  (void)terminar();
}

void TurnosPacientes::empezar() {
  actual_ = std::make_unique<Paciente>();
  retenerLineas(&actual_->resto);
}

void TurnosPacientes::agregarPaso(std::function<Estado()> paso) {
  actual_->pasos.push_back({std::move(actual_->resto), std::move(paso)});
  actual_->resto.clear();
}

Estado TurnosPacientes::entregar() {
  retenerLineas(nullptr);
  std::unique_ptr<Paciente> p = std::move(actual_);
  std::unique_lock<std::mutex> c(mu_);
  cambio_.wait(c, [&] { return sinTerminar_ < kMaxSinTerminar || error_.hay(); });
  // Tras una falla del dibujo, lo de este paciente no llega a la bitácora: en un solo hilo la
  // corrida habría terminado antes.
  if (error_.hay()) return error_.estado();
  ++sinTerminar_;
  entregados_.push_back(std::move(p));
  c.unlock();
  cambio_.notify_all();
  return exito();
}

Estado TurnosPacientes::terminar() {
  {
    std::lock_guard<std::mutex> c(mu_);
    cerrado_ = true;
  }
  cambio_.notify_all();
  if (hilo_.joinable()) hilo_.join();
  return error_.estado();
}

Error TurnosPacientes::fallar(Error propio) {
  retenerLineas(nullptr);
  Estado dibujo = actual_ ? entregar() : exito();
  if (dibujo) dibujo = terminar();
  return dibujo ? propio : dibujo.error();
}

void TurnosPacientes::dibujar() {
  std::unique_lock<std::mutex> c(mu_);
  for (;;) {
    cambio_.wait(c, [&] { return cerrado_ || !entregados_.empty(); });
    if (entregados_.empty()) return;
    std::unique_ptr<Paciente> p = std::move(entregados_.front());
    entregados_.pop_front();
    c.unlock();
    Estado e = completar(*p);
    p.reset();  // sus filas se liberan antes de avisar
    c.lock();
    --sinTerminar_;
    if (!e) error_.registrar(e.error());  // bajo el candado: quien espera en entregar lo ve
    cambio_.notify_all();
    if (!e) return;  // el primer error para el dibujo; su dueño decide
  }
}

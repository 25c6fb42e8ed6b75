#include "exportacion/turnos_pacientes.h"

#include <system_error>

#include "run/estatus.h"

namespace {

// Pacientes entregados sin terminar cuando este hilo entrega otro: con uno, el siguiente se
// obtiene mientras se dibuja el anterior y la memoria no pasa de dos pacientes.
constexpr std::size_t kMaxSinTerminar = 1;

}  // namespace

void TurnosPacientes::completar(Paciente& p) {
  for (Paso& paso : p.pasos) {
    escribirRetenidas(paso.lineas);
    paso.hacer();
  }
  escribirRetenidas(p.resto);
}

TurnosPacientes::TurnosPacientes() {
  try {
    hilo_ = std::thread([this] { dibujar(); });
  } catch (const std::system_error& e) {
    logFatal(std::string("no se pudo crear el hilo de dibujo: ") + e.what());
  }
  alFallarEnEsteHilo([this] { alFallar(); });
}

TurnosPacientes::~TurnosPacientes() {
  alFallarEnEsteHilo(nullptr);
  retenerLineas(nullptr);
  terminar();
}

void TurnosPacientes::empezar() {
  actual_ = std::make_unique<Paciente>();
  retenerLineas(&actual_->resto);
}

void TurnosPacientes::agregarPaso(std::function<void()> paso) {
  actual_->pasos.push_back({std::move(actual_->resto), std::move(paso)});
  actual_->resto.clear();
}

void TurnosPacientes::entregar() {
  retenerLineas(nullptr);
  std::unique_lock<std::mutex> c(mu_);
  cambio_.wait(c, [&] { return sinTerminar_ < kMaxSinTerminar; });
  ++sinTerminar_;
  entregados_.push_back(std::move(actual_));
  c.unlock();
  cambio_.notify_all();
}

void TurnosPacientes::terminar() {
  {
    std::lock_guard<std::mutex> c(mu_);
    cerrado_ = true;
  }
  cambio_.notify_all();
  if (hilo_.joinable()) hilo_.join();
}

void TurnosPacientes::dibujar() {
  std::unique_lock<std::mutex> c(mu_);
  for (;;) {
    cambio_.wait(c, [&] { return cerrado_ || !entregados_.empty(); });
    if (entregados_.empty()) return;
    std::unique_ptr<Paciente> p = std::move(entregados_.front());
    entregados_.pop_front();
    c.unlock();
    completar(*p);
    p.reset();  // sus filas se liberan antes de avisar
    c.lock();
    --sinTerminar_;
    cambio_.notify_all();
  }
}

void TurnosPacientes::alFallar() {
  // Como en un solo hilo: lo entregado y los pasos del paciente en curso ya agregados se hacen y
  // quedan en la bitácora y el estatus; después, las líneas que este hilo retuvo hasta la falla.
  retenerLineas(nullptr);
  if (actual_) entregar();
  terminar();
}

#include "exportacion/turnos_pacientes.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

#include "db/config.h"
#include "pdf/compresion_fondo.h"

namespace {

// Con varios hilos, pacientes entregados sin confirmar por hilo: dejan que los demás sigan
// dibujando mientras uno tarda con un paciente largo; de cada uno, ya dibujado, solo quedan sus
// líneas retenidas y sus temporales abiertos.
constexpr std::size_t kEnVueloPorHilo = 4;

}  // namespace

int hilosDibujoPorOmision() {
  // Los núcleos en los que puede correr el proceso (taskset los baja), no los de la máquina.
  cpu_set_t cpus;
  int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, static_cast<int>(kMaxHilosDibujo));
}

int hilosDibujo(int pedidos) {
  if (pedidos <= 0) return hilosDibujoPorOmision();
  return std::min(pedidos, static_cast<int>(kMaxHilosDibujo));
}

// Con un hilo, como en dos turnos: un paciente se entrega cuando el anterior terminó. Con varios,
// esperan a empezar tantos como hilos.
TurnosPacientes::TurnosPacientes(int hilos, std::size_t esperan)
    : hilosPedidos_(std::max(hilos, 1)),
      maxTomados_(hilosPedidos_ == 1 ? 1
                                     : kEnVueloPorHilo * static_cast<std::size_t>(hilosPedidos_)),
      maxEsperan_(hilosPedidos_ == 1 ? 1
                  : esperan == 0     ? static_cast<std::size_t>(hilosPedidos_)
                                     : esperan),
      maxEnVuelo_(hilosPedidos_ == 1 ? 1
                  : esperan == 0     ? maxTomados_
                                     : maxTomados_ + maxEsperan_) {}

TurnosPacientes::~TurnosPacientes() {
  retenerLineas(nullptr);
  (void)terminar();
}

Estado TurnosPacientes::arrancar() {
  const bool comprimirAqui = hilosPedidos_ > 1;
  for (int i = 0; i < hilosPedidos_; ++i) {
    try {
      hilos_.emplace_back([this, comprimirAqui] { trabajar(comprimirAqui); });
    } catch (const std::system_error& e) {
      if (hilos_.empty())
        return Error{std::string("no se pudo crear el hilo de dibujo: ") + e.what()};
      break;
    }
  }
  return exito();
}

void TurnosPacientes::empezar() {
  actual_ = std::make_unique<Paciente>();
  retenerLineas(&actual_->resto);
}

void TurnosPacientes::agregarPaso(std::function<Estado()> paso) {
  actual_->pasos.push_back({std::move(actual_->resto), std::move(paso), nullptr, std::nullopt});
  actual_->resto.clear();
}

void TurnosPacientes::agregarDibujo(std::function<Resultado<Confirmacion>()> dibujo) {
  actual_->pasos.push_back({std::move(actual_->resto), nullptr, std::move(dibujo), std::nullopt});
  actual_->resto.clear();
}

Estado TurnosPacientes::entregar() {
  retenerLineas(nullptr);
  std::unique_ptr<Paciente> p = std::move(actual_);
  std::unique_lock<std::mutex> c(mu_);
  espacio_.wait(c, [&] {
    return error_.hay() ||
           (enVuelo_.size() < maxEnVuelo_ && enVuelo_.size() - tomados_ < maxEsperan_);
  });
  // Tras una falla, lo de este paciente no llega a la bitácora: en un solo hilo la corrida habría
  // terminado antes.
  if (error_.hay()) return error_.estado();
  enVuelo_.push_back(std::move(p));
  c.unlock();
  trabajo_.notify_one();
  return exito();
}

Estado TurnosPacientes::terminar() {
  {
    std::lock_guard<std::mutex> c(mu_);
    cerrado_ = true;
  }
  trabajo_.notify_all();
  for (std::thread& h : hilos_)
    if (h.joinable()) h.join();
  hilos_.clear();
  // Tras una falla quedan pacientes sin confirmar: sus temporales se borran aquí.
  enVuelo_.clear();
  tomados_ = 0;
  return error_.estado();
}

Error TurnosPacientes::fallar(Error propio) {
  retenerLineas(nullptr);
  Estado dibujo = actual_ ? entregar() : exito();
  if (dibujo) dibujo = terminar();
  return dibujo ? propio : dibujo.error();
}

void TurnosPacientes::dibujar(Paciente& p) const {
  for (Paso& paso : p.pasos) {
    if (!paso.dibujo) continue;
    // Tras una falla ya no se confirma nada: no hace falta dibujar.
    if (error_.hay()) return;
    paso.dibujado = paso.dibujo();
    paso.dibujo = nullptr;  // sus filas se liberan ya, no al confirmar
    if (!paso.dibujado->ok()) return;
  }
}

Estado TurnosPacientes::confirmar(Paciente& p) {
  for (Paso& paso : p.pasos) {
    escribirRetenidas(paso.lineas);
    Estado e = exito();
    if (paso.enOrden)
      e = paso.enOrden();
    else if (!paso.dibujado)
      e = Error{"el documento no se dibujó"};
    else if (!paso.dibujado->ok())
      e = paso.dibujado->error();
    else
      e = paso.dibujado->valor()();
    if (!e) return e;
  }
  escribirRetenidas(p.resto);
  return exito();
}

bool TurnosPacientes::puedeTomar() const {
  return tomados_ < enVuelo_.size() && tomados_ < maxTomados_;
}

bool TurnosPacientes::turnoLibre() const {
  return !confirmando_ && !enVuelo_.empty() && enVuelo_.front()->dibujado;
}

void TurnosPacientes::trabajar(bool comprimirAqui) {
  if (comprimirAqui) comprimirPaginasEnEsteHilo();
  std::unique_lock<std::mutex> c(mu_);
  for (;;) {
    trabajo_.wait(c, [&] {
      return error_.hay() || turnoLibre() || puedeTomar() || (cerrado_ && enVuelo_.empty());
    });
    if (error_.hay()) return;  // el primer error para a todos; su dueño decide
    if (turnoLibre()) {
      // El turno del más viejo: se confirma fuera del candado y sale de enVuelo_ al terminar,
      // así que cuenta en los límites mientras se confirma.
      confirmando_ = true;
      Paciente* p = enVuelo_.front().get();
      c.unlock();
      Estado e = confirmar(*p);
      c.lock();
      std::unique_ptr<Paciente> hecho = std::move(enVuelo_.front());
      enVuelo_.pop_front();
      const bool habiaTope = tomados_ == maxTomados_;
      --tomados_;
      confirmando_ = false;
      if (!e) error_.registrar(e.error());  // bajo el candado: quien espera en entregar lo ve
      // Los demás hilos solo tienen algo que ver si todos paran, si ya no queda nada o si se
      // liberó lugar para dibujar uno que esperaba.
      const bool avisarHilos = !e || enVuelo_.empty();
      const bool avisarUno = habiaTope && puedeTomar();
      c.unlock();
      hecho.reset();  // lo que quede del paciente se libera antes de avisar
      espacio_.notify_all();
      if (avisarHilos)
        trabajo_.notify_all();
      else if (avisarUno)
        trabajo_.notify_one();
      c.lock();
      continue;
    }
    if (puedeTomar()) {
      Paciente* p = enVuelo_[tomados_++].get();
      c.unlock();
      espacio_.notify_all();
      dibujar(*p);
      c.lock();
      // Si es el del frente, este mismo hilo lo confirma en la vuelta; si otro confirma, ese lo
      // verá al terminar.
      p->dibujado = true;
      continue;
    }
    return;  // cerrado y sin pacientes
  }
}

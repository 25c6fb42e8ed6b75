#include "pdf/compresion_fondo.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "util/compresor_deflate.h"

// Lo pendiente de un documento; lo protege el candado de su trabajador.
struct LotePaginas {
  std::size_t pendientes = 0;
  std::string error;  // el primero
};

namespace {

// Páginas en cola por hilo: acota la memoria si el fondo se atrasa.
constexpr std::size_t kMaxEnCola = 4;

struct Trabajo {
  std::string contenido;
  PaginaComprimida* destino;
  std::shared_ptr<LotePaginas> lote;
};

// El hilo de fondo de un hilo que escribe documentos.
class Trabajador {
 public:
  Trabajador() : hilo_([this] { trabajar(); }) {}
  ~Trabajador() {
    {
      std::lock_guard<std::mutex> c(mu_);
      parar_ = true;
    }
    hayTrabajo_.notify_one();
    hilo_.join();
  }

  std::string encolar(std::string contenido, PaginaComprimida* destino,
                      const std::shared_ptr<LotePaginas>& lote) {
    std::unique_lock<std::mutex> c(mu_);
    listo_.wait(c, [&] { return cola_.size() < kMaxEnCola; });
    ++lote->pendientes;
    cola_.push_back({std::move(contenido), destino, lote});
    std::string libre;
    if (!libres_.empty()) {
      libre = std::move(libres_.back());
      libres_.pop_back();
    }
    c.unlock();
    hayTrabajo_.notify_one();
    return libre;
  }

  std::string esperar(LotePaginas& lote) {
    std::unique_lock<std::mutex> c(mu_);
    listo_.wait(c, [&] { return lote.pendientes == 0; });
    return lote.error;
  }

 private:
  void trabajar() {
    std::shared_ptr<CompresorDeflate> compresor = compresorDelHilo(kNivelFlatePaginas, -15);
    std::unique_lock<std::mutex> c(mu_);
    for (;;) {
      hayTrabajo_.wait(c, [&] { return parar_ || !cola_.empty(); });
      if (cola_.empty()) return;
      Trabajo t = std::move(cola_.front());
      cola_.pop_front();
      c.unlock();
      Resultado<PaginaComprimida> p = comprimirPagina(t.contenido, *compresor);
      if (p) *t.destino = std::move(p).valor();
      t.contenido.clear();
      c.lock();
      if (!p && t.lote->error.empty()) t.lote->error = p.mensaje();
      --t.lote->pendientes;
      if (libres_.size() < kMaxEnCola) libres_.push_back(std::move(t.contenido));
      listo_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable hayTrabajo_, listo_;
  std::deque<Trabajo> cola_;
  std::vector<std::string> libres_;  // búferes de contenido para reusar
  bool parar_ = false;
  std::thread hilo_;  // al final: arranca con lo demás ya construido
};

Trabajador& trabajadorDelHilo() {
  thread_local Trabajador t;
  return t;
}

}  // namespace

PaginasEnFondo::PaginasEnFondo() : lote_(std::make_shared<LotePaginas>()) {}

PaginasEnFondo::~PaginasEnFondo() {
  (void)esperar();  // el error ya no tiene a quién llegar; solo importa no dejar trabajo vivo
}

std::string PaginasEnFondo::encolar(std::string contenido, PaginaComprimida* destino) {
  usado_ = true;
  return trabajadorDelHilo().encolar(std::move(contenido), destino, lote_);
}

Estado PaginasEnFondo::esperar() {
  if (!usado_) return exito();  // sin páginas encoladas no hace falta el hilo de fondo
  std::string error = trabajadorDelHilo().esperar(*lote_);
  if (!error.empty()) return Error{error};
  return exito();
}

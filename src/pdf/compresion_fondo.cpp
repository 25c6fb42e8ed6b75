#include "pdf/compresion_fondo.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "pdf/serializacion.h"
#include "util/primer_error.h"

namespace {

// Una página encolada: su flujo comprimido, cuando está listo.
struct PaginaEnCola {
  std::string zlib;
  bool lista = false;
};

}  // namespace

// Lo pendiente de un documento; lo protege el candado de su trabajador.
struct LotePaginas {
  std::deque<PaginaEnCola> paginas;  // en orden; el trabajador llena cada una
  std::size_t pendientes = 0;
  PrimerError error;  // tras él, las páginas que faltan ya no se comprimen
};

namespace {

// Páginas en cola por hilo: acota la memoria si el fondo se atrasa.
constexpr std::size_t kMaxEnCola = 4;

struct Trabajo {
  std::string contenido;
  PaginaEnCola* destino;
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

  std::string encolar(std::string contenido, const std::shared_ptr<LotePaginas>& lote) {
    std::unique_lock<std::mutex> c(mu_);
    listo_.wait(c, [&] { return cola_.size() < kMaxEnCola; });
    ++lote->pendientes;
    PaginaEnCola* destino = &lote->paginas.emplace_back();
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

  Estado recoger(LotePaginas& lote, bool todas,
                 const std::function<void(std::string&&)>& entregar) {
    std::unique_lock<std::mutex> c(mu_);
    if (todas) listo_.wait(c, [&] { return lote.pendientes == 0; });
    while (!lote.paginas.empty() && lote.paginas.front().lista) {
      std::string zlib = std::move(lote.paginas.front().zlib);
      lote.paginas.pop_front();
      c.unlock();
      if (!lote.error.hay()) entregar(std::move(zlib));
      c.lock();
    }
    return lote.error.estado();
  }

 private:
  void trabajar() {
    std::unique_lock<std::mutex> c(mu_);
    for (;;) {
      hayTrabajo_.wait(c, [&] { return parar_ || !cola_.empty(); });
      if (cola_.empty()) return;
      Trabajo t = std::move(cola_.front());
      cola_.pop_front();
      c.unlock();
      // Tras el primer error de su documento la página ya no se comprime: nadie la escribirá.
      if (!t.lote->error.hay()) {
        Resultado<std::string> z = comprimirFlate(t.contenido, kNivelFlatePaginas);
        if (z)
          t.destino->zlib = std::move(z).valor();
        else
          t.lote->error.registrar(z.error());
      }
      t.contenido.clear();
      c.lock();
      t.destino->lista = true;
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
  // El error ya no tiene a quién llegar; solo importa no dejar trabajo vivo.
  (void)recoger(true, [](std::string&&) {});
}

std::string PaginasEnFondo::encolar(std::string contenido) {
  usado_ = true;
  return trabajadorDelHilo().encolar(std::move(contenido), lote_);
}

Estado PaginasEnFondo::recoger(bool todas, const std::function<void(std::string&&)>& entregar) {
  if (!usado_) return exito();  // sin páginas encoladas no hace falta el hilo de fondo
  return trabajadorDelHilo().recoger(*lote_, todas, entregar);
}

#include "pdf/compresion_fondo.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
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
  explicit Trabajador(bool conHilo) {
    // Sin hilo (o si el sistema no lo crea), encolar comprime en el hilo que llama: los mismos
    // bytes.
    if (!conHilo) return;
    try {
      hilo_ = std::thread([this] { trabajar(); });
    } catch (const std::system_error&) {
    }
  }
  ~Trabajador() {
    {
      std::lock_guard<std::mutex> c(mu_);
      parar_ = true;
    }
    hayTrabajo_.notify_one();
    if (hilo_.joinable()) hilo_.join();
  }

  std::string encolar(std::string contenido, const std::shared_ptr<LotePaginas>& lote) {
    std::unique_lock<std::mutex> c(mu_);
    listo_.wait(c, [&] { return cola_.size() < kMaxEnCola; });
    ++lote->pendientes;
    Trabajo t{std::move(contenido), &lote->paginas.emplace_back(), lote};
    std::string libre;
    if (!libres_.empty()) {
      libre = std::move(libres_.back());
      libres_.pop_back();
    }
    if (!hilo_.joinable()) {
      c.unlock();
      comprimir(t);
      c.lock();
      terminar(t);
      return libre;
    }
    cola_.push_back(std::move(t));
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
      comprimir(t);
      c.lock();
      terminar(t);
    }
  }

  // Sin el candado: comprime la página de t. Tras el primer error de su documento ya no la
  // comprime: nadie la escribirá.
  static void comprimir(Trabajo& t) {
    if (!t.lote->error.hay()) {
      Resultado<std::string> z = comprimirFlate(t.contenido, kNivelFlatePaginas);
      if (z)
        t.destino->zlib = std::move(z).valor();
      else
        t.lote->error.registrar(z.error());
    }
    t.contenido.clear();
  }

  // Con el candado: la página de t queda lista y su búfer, para reusarlo.
  void terminar(Trabajo& t) {
    t.destino->lista = true;
    --t.lote->pendientes;
    if (libres_.size() < kMaxEnCola) libres_.push_back(std::move(t.contenido));
    listo_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable hayTrabajo_, listo_;
  std::deque<Trabajo> cola_;
  std::vector<std::string> libres_;  // búferes de contenido para reusar
  bool parar_ = false;
  std::thread hilo_;  // sin hilo si el sistema no lo creó
};

thread_local bool sinFondo = false;

Trabajador& trabajadorDelHilo() {
  thread_local Trabajador t(!sinFondo);
  return t;
}

}  // namespace

void comprimirPaginasEnEsteHilo() {
  sinFondo = true;
}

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

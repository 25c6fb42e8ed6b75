#include "zip/escritura/compresion_paralela.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/descriptor_archivo.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/contador_aes.h"
#include "zip/cifrado/resumen_sha256.h"
#include "zip/escritura/empaque_carpeta.h"
#include "zip/escritura/escritura_en_orden.h"
#include "zip/escritura/etapas_bloque.h"
#include "zip/escritura/lectura_bloque.h"
#include "zip/escritura/trabajo_paralelo.h"

namespace {

// Un archivo menor que esto (según su tamaño al abrirlo) se lee en un trabajo chico, con búferes a
// su medida: caben muchos en la cola sin pasar la memoria de los bloques grandes.
constexpr std::size_t kBloqueChico = 64 * 1024;

// El repartidor de la compresión en varios hilos: ordena y reparte el trabajo; las etapas de cada
// bloque están en etapas_bloque y la escritura en orden en EscrituraEnOrden. Sus partes:
// - lectura (encolarEntrada, encolarContenido, prepararDiccionario): este hilo lee cada archivo en
//   bloques y los encola tras su entrada;
// - cola y reserva (nuevoConLugar, reciclar, encolar, consumirPrimero): los trabajos en el orden
//   del archivo, con sus búferes reusados y dos topes por la memoria; este hilo escribe el primero
//   cuando está listo y, mientras espera, hace uno que sobra (sobrante);
// - turnos de cada archivo (tomable, resumir, almacenarSiToca, sellarEnOrden): el SHA-256 y el
//   sello van bloque tras bloque; el hilo que deja procesado el bloque al que le toca el turno lo
//   sella y sigue con los que ya esperan;
// - trabajadores (trabajar, hacer): derivan las claves de cada entrada y pasan cada bloque por sus
//   etapas.
class Tuberia {
 public:
  Tuberia(EscritorZip& w, std::string password, int hilos)
      : w_(w),
        viaRapida_(w.viaRapida()),
        password_(std::move(password)),
        // Cola honda: mientras este hilo espera el primer trabajo, los demás tienen qué hacer; con
        // archivos chicos, muchos caben y ninguna derivación de claves lenta al frente deja sin
        // trabajo a los hilos (más de 52 no acelera ni con ocho hilos). Los bloques grandes tienen
        // su propio tope, por la memoria: unos 1.3 MB cada uno con sus búferes; con ocho hilos, 24
        // bloques y el residente bajo los 64 MB.
        maxEnVuelo_(52),
        maxGrandes_(std::max<std::size_t>(12, static_cast<std::size_t>(hilos) * 3)),
        escritura_(w) {
    for (int i = 0; i < hilos; i++) hilos_.emplace_back([this] { trabajar(); });
  }

  ~Tuberia() {
    {
      std::lock_guard<std::mutex> l(mu_);
      parar_ = true;
    }
    cvTrabajo_.notify_all();
    cvClaves_.notify_all();
    cvTurno_.notify_all();
    for (auto& h : hilos_) h.join();
  }

  // Encola la entrada nombre; un hilo de trabajo le deriva sal y claves.
  Estado encolarEntrada(const std::string& nombre, bool zip64) {
    Resultado<std::unique_ptr<Trabajo>> t = nuevoConLugar(TipoTrabajo::Entrada);
    if (!t) return t.error();
    t.valor()->estado.nombre = nombre;
    t.valor()->estado.zip64 = zip64;
    archivo_ = std::make_shared<DecisionArchivo>();
    if (!viaRapida_) archivo_->destino = Destino::Comprimir;
    t.valor()->estado.decision = archivo_;
    encolar(std::move(t.valor()));
    return exito();
  }

  // Lee fd hasta el final en bloques y los encola, cada uno con los 32 KiB que lo preceden. Con
  // la vía rápida, el primero decide el destino de todos; sin ella, todos se comprimen. Cada bloque
  // espera a la lectura del siguiente: así sale sabiendo si es el último y, cerca del final, el
  // tamaño del archivo. tamano (el del archivo al abrirlo) solo elige un trabajo chico para el
  // primer bloque.
  Estado encolarContenido(int fd, std::uint64_t tamano, const std::string& ruta) {
    ventana_.largo = 0;
    const bool chico = tamano < kBloqueChico;
    std::shared_ptr<DecisionArchivo> decision = archivo_;
    std::unique_ptr<Trabajo> previo;  // leído, espera la lectura del siguiente
    std::uint64_t inicio = 0;
    std::uint64_t indice = 0;
    for (;;) {
      const bool enChico = chico && indice == 0;
      Resultado<std::unique_ptr<Trabajo>> r = nuevoConLugar(TipoTrabajo::Bloque, !enChico);
      if (!r) {
        if (previo) reciclar(std::move(previo));
        return r.error();
      }
      std::unique_ptr<Trabajo> t = std::move(r.valor());
      ssize_t n = leerBloque(fd, t->bloque.leidos, enChico ? kBloqueChico : kBloqueParalelo,
                             kBloqueParalelo);
      if (n < 0) {
        int err = errno;
        reciclar(std::move(t));
        // Lo leído antes va al archivo: un error suyo al escribirlo gana.
        if (previo) encolar(std::move(previo));
        return Error{errorSistema("read", ruta, err)};
      }
      if (n == 0) {
        reciclar(std::move(t));
        if (previo) {
          // Fin tras un bloque lleno: ese era el último.
          previo->bloque.final = true;
          previo->bloque.tamanoArchivo = inicio;
          encolar(std::move(previo));
        }
        return exito();
      }
      w_.contarLeidos(static_cast<std::size_t>(n));
      t->bloque.largoLeidos = static_cast<std::size_t>(n);
      t->bloque.inicio = inicio;
      t->estado.indice = indice++;
      inicio += t->bloque.largoLeidos;
      t->bloque.ultimo = t->bloque.largoLeidos < kBloqueParalelo;
      t->estado.decision = decision;
      t->estado.prueba = t->estado.indice == 0 && viaRapida_;
      prepararDiccionario(*t);
      if (previo) {
        if (t->bloque.ultimo) previo->bloque.tamanoArchivo = inicio;
        encolar(std::move(previo));
      }
      if (t->bloque.ultimo) {
        t->bloque.final = true;
        t->bloque.tamanoArchivo = inicio;
        encolar(std::move(t));
        return exito();
      }
      previo = std::move(t);
    }
  }

  // Escribe en orden todo lo encolado y completa el último archivo; devuelve el primer error.
  Estado terminar() {
    while (estado_ && !colaVacia()) consumirPrimero();
    if (estado_) estado_ = escritura_.completarArchivo();
    return estado_;
  }

 private:
  bool colaVacia() {
    std::lock_guard<std::mutex> l(mu_);
    return cola_.empty();
  }

  std::size_t enCola() {
    std::lock_guard<std::mutex> l(mu_);
    return cola_.size();
  }

  static bool esGrande(const Trabajo& t) { return t.bloque.leidos.size() >= kBloqueParalelo; }

  // Da al bloque recién leído los 32 KiB del archivo que lo preceden. Un archivo que ya se decidió
  // almacenar no necesita diccionarios.
  void prepararDiccionario(Trabajo& t) {
    if (t.estado.decision->destino.load(std::memory_order_acquire) == Destino::Almacenar) return;
    pasarVentana(ventana_, t.bloque);
  }

  // Escribe los primeros trabajos hasta que haya lugar en la cola (para uno grande, también entre
  // los grandes) y da un trabajo vacío de tipo tipo, con búferes grandes o chicos de antes si los
  // hay; el primer error si alguno falla.
  Resultado<std::unique_ptr<Trabajo>> nuevoConLugar(TipoTrabajo tipo, bool grande = false) {
    while (estado_ && (enCola() >= maxEnVuelo_ || (grande && grandesEnCola_ >= maxGrandes_)))
      consumirPrimero();
    if (!estado_) return estado_.error();
    std::vector<std::unique_ptr<Trabajo>>& libres = grande ? libresGrandes_ : libresChicos_;
    std::unique_ptr<Trabajo> t;
    if (libres.empty()) {
      t = std::make_unique<Trabajo>();
    } else {
      t = std::move(libres.back());
      libres.pop_back();
    }
    t->estado = {};
    vaciarBloque(t->bloque);
    t->estado.tipo = tipo;
    return t;
  }

  void reciclar(std::unique_ptr<Trabajo> t) {
    if (esGrande(*t)) {
      if (libresGrandes_.size() < maxGrandes_ + 2) libresGrandes_.push_back(std::move(t));
    } else if (libresChicos_.size() < maxEnVuelo_) {
      libresChicos_.push_back(std::move(t));
    }
  }

  void encolar(std::unique_ptr<Trabajo> t) {
    if (esGrande(*t)) grandesEnCola_++;
    {
      std::lock_guard<std::mutex> l(mu_);
      cola_.push_back(std::move(t));
    }
    cvTrabajo_.notify_one();
  }

  // Espera a que el primer trabajo de la cola esté listo, lo escribe y guarda el primer error.
  // Mientras espera hace los trabajos que sobran a los hilos de trabajo.
  void consumirPrimero() {
    std::unique_ptr<Trabajo> t;
    {
      std::unique_lock<std::mutex> l(mu_);
      while (!cola_.front()->estado.listo) {
        Trabajo* ayuda = sobrante();
        if (!ayuda) {
          cvFrente_.wait(l);
          continue;
        }
        ayuda->estado.tomado = true;
        l.unlock();
        hacer(*ayuda, compresor_, ctr_);
        l.lock();
      }
      t = std::move(cola_.front());
      cola_.pop_front();
    }
    if (esGrande(*t)) grandesEnCola_--;
    Estado e = escritura_.escribir(*t);
    reciclar(std::move(t));
    if (!e) estado_ = e;
  }

  // Bajo el candado: el primer trabajo de la cola que nadie tomó y que se puede hacer ya. Un
  // bloque cuyo archivo espera la prueba de su primer bloque solo se resume, y se comprime o se
  // almacena después (comprimirlo antes de saber se pierde si el archivo se almacena); la prueba va
  // antes en la cola y siempre se puede tomar, así que la espera termina.
  Trabajo* tomable() {
    for (auto& t : cola_)
      if (sePuedeTomar(*t)) return t.get();
    return nullptr;
  }

  // Bajo el candado. Un bloque de un archivo que espera la prueba se puede tomar solo para
  // resumirlo, cuando le toca: el SHA-256 no depende de la decisión.
  bool sePuedeTomar(const Trabajo& t) const {
    if (t.estado.tomado) return false;
    if (t.estado.tipo == TipoTrabajo::Entrada || t.estado.prueba) return true;
    const DecisionArchivo& d = *t.estado.decision;
    return d.destino.load(std::memory_order_acquire) != Destino::Pendiente ||
           (!t.estado.resumido && d.bloquesResumidos == t.estado.indice);
  }

  // Bajo el candado: un trabajo que se puede tomar ya y que no hace falta a los hilos de trabajo,
  // porque queda otro para el próximo que se desocupe.
  Trabajo* sobrante() {
    Trabajo* primero = nullptr;
    for (auto& t : cola_) {
      if (!sePuedeTomar(*t)) continue;
      if (primero) return primero;
      primero = t.get();
    }
    return nullptr;
  }

  // Bajo el candado: marca listo el trabajo t y, si es el primero de la cola, despierta a este
  // hilo, que lo espera para escribirlo.
  void marcarListo(Trabajo& t) {
    t.estado.listo = true;
    if (cola_.front().get() == &t) cvFrente_.notify_one();
  }

  // Publica el destino de un archivo y despierta a los hilos que esperan trabajo.
  void publicarDecision(DecisionArchivo& d, Destino destino) {
    {
      std::lock_guard<std::mutex> l(mu_);
      d.destino.store(destino, std::memory_order_release);
    }
    cvTrabajo_.notify_all();
  }

  // Agrega los datos del bloque al SHA-256 de su archivo cuando le toca: después del bloque
  // anterior, que otro hilo tomó antes (los bloques de un archivo se toman en orden) y no espera a
  // este.
  void resumir(Trabajo& t) {
    DecisionArchivo& d = *t.estado.decision;
    {
      std::unique_lock<std::mutex> l(mu_);
      cvTurno_.wait(l, [&] { return parar_ || d.bloquesResumidos == t.estado.indice; });
      if (parar_) return;
    }
    Estado e = d.resumen.agregar(t.bloque.leidos.data(), t.bloque.largoLeidos);
    if (!e) t.estado.error = e.error().mensaje;
    {
      std::lock_guard<std::mutex> l(mu_);
      d.bloquesResumidos++;
      t.estado.resumido = true;
    }
    cvTurno_.notify_all();
    // El bloque siguiente, si espera la prueba, ya se puede resumir.
    cvTrabajo_.notify_one();
  }

  // Si el archivo del bloque se almacena, arma sus bloques almacenados y los cifra con las claves
  // de su entrada. El destino ya está decidido (tomable no da bloques de un archivo pendiente y la
  // prueba decide antes de volver); espera, si hace falta, las claves: la entrada va antes en la
  // cola, así que ya la tomó otro hilo, que no espera a este. Sin claves, el error sale con la
  // entrada y el bloque no se escribe.
  void almacenarSiToca(ContadorAes& ctr, Trabajo& t) {
    DecisionArchivo& d = *t.estado.decision;
    if (d.destino.load(std::memory_order_acquire) != Destino::Almacenar) return;
    {
      std::unique_lock<std::mutex> l(mu_);
      cvClaves_.wait(l, [&] { return parar_ || d.clavesListas; });
      if (!d.clavesListas || !d.clavesValidas) return;
    }
    Estado e = armarYCifrarAlmacenados(ctr, d.material, t.bloque);
    if (!e) t.estado.error = e.error().mensaje;
  }

  // Bajo el candado: el bloque de d que sigue en su sello, si ya está procesado.
  Trabajo* siguienteParaSellar(const DecisionArchivo& d) {
    for (auto& t : cola_) {
      if (t->estado.tipo == TipoTrabajo::Bloque && t->estado.decision.get() == &d &&
          t->estado.indice == d.bloquesSellados)
        return t->estado.procesado ? t.get() : nullptr;
    }
    return nullptr;
  }

  // Cifra (si se comprimió) y autentica el bloque, el que sigue en su entrada; el último deja el
  // código de autenticación. Un bloque con error, o de una entrada sin claves, no se sella, ni los
  // que lo siguen: el error sale al escribirlo o con su entrada.
  void sellar(DecisionArchivo& d, Trabajo& t) {
    if (d.selloRoto || !t.estado.error.empty() || !d.clavesValidas) {
      d.selloRoto = true;
      return;
    }
    Estado e = exito();
    if (t.estado.indice == 0) e = d.cifrador->iniciar(d.material);
    if (e)
      e = sellarBloque(*d.cifrador, t.bloque,
                       d.destino.load(std::memory_order_acquire) == Destino::Almacenar,
                       t.estado.codigo);
    if (!e) {
      t.estado.error = e.error().mensaje;
      d.selloRoto = true;
      return;
    }
    t.estado.sellado = true;
  }

  // Bajo el candado l: si nadie sella los bloques de d, sella en orden los que ya se pueden (con
  // las claves listas) y los deja listos para escribir; los que se procesen mientras tanto los
  // sella quien los procese.
  void sellarEnOrden(std::unique_lock<std::mutex>& l, DecisionArchivo& d) {
    if (d.sellando || !d.clavesListas) return;
    d.sellando = true;
    while (Trabajo* t = siguienteParaSellar(d)) {
      if (!d.cifrador) d.cifrador = tomarCifrador();
      const bool final = t->bloque.final;
      l.unlock();
      sellar(d, *t);
      l.lock();
      marcarListo(*t);
      d.bloquesSellados++;
      if (final) cifradores_.push_back(std::move(d.cifrador));
    }
    d.sellando = false;
  }

  // Bajo el candado: un cifrador libre (o uno nuevo) para sellar una entrada.
  std::unique_ptr<CifradorAes> tomarCifrador() {
    if (cifradores_.empty()) return std::make_unique<CifradorAes>();
    std::unique_ptr<CifradorAes> c = std::move(cifradores_.back());
    cifradores_.pop_back();
    return c;
  }

  // Hace el trabajo t, ya tomado, y sella lo que su entrada tenga listo para sellar.
  void hacer(Trabajo& t, CompresorDeflate& compresor, ContadorAes& ctr) {
    DecisionArchivo& d = *t.estado.decision;
    if (t.estado.tipo == TipoTrabajo::Entrada) {
      Estado e = generarSal(t.estado.material.sal, kLargoSal);
      if (e) e = derivarClaves(password_, t.estado.material);
      if (!e) t.estado.error = e.error().mensaje;
      d.material = t.estado.material;
      std::unique_lock<std::mutex> l(mu_);
      d.clavesListas = true;
      d.clavesValidas = t.estado.error.empty();
      marcarListo(t);
      cvClaves_.notify_all();
      // Los bloques que ya se procesaron esperaban las claves.
      sellarEnOrden(l, d);
      return;
    }
    if (!t.estado.resumido) resumir(t);
    if (!t.estado.prueba && d.destino.load(std::memory_order_acquire) == Destino::Pendiente) {
      // Resumido antes de la decisión: vuelve a la cola hasta que la prueba decida.
      std::lock_guard<std::mutex> l(mu_);
      if (d.destino.load(std::memory_order_acquire) == Destino::Pendiente) {
        t.estado.tomado = false;
        return;
      }
    }
    if (t.estado.prueba) {
      Estado e = probarPrimerBloque(compresor, t.bloque, [&](bool almacenar) {
        publicarDecision(d, almacenar ? Destino::Almacenar : Destino::Comprimir);
      });
      if (!e) t.estado.error = e.error().mensaje;
    } else if (d.destino.load(std::memory_order_acquire) == Destino::Comprimir) {
      Estado e = comprimirBloque(compresor, t.bloque);
      if (!e) t.estado.error = e.error().mensaje;
    }
    almacenarSiToca(ctr, t);
    std::unique_lock<std::mutex> l(mu_);
    t.estado.procesado = true;
    sellarEnOrden(l, d);
  }

  void trabajar() {
    CompresorDeflate compresor(kNivelDeflate, kDeflateCrudo);
    ContadorAes ctr;
    for (;;) {
      Trabajo* t = nullptr;
      {
        std::unique_lock<std::mutex> l(mu_);
        cvTrabajo_.wait(l, [&] { return parar_ || (t = tomable()) != nullptr; });
        if (parar_) break;
        t->estado.tomado = true;
      }
      hacer(*t, compresor, ctr);
    }
  }

  EscritorZip& w_;
  bool viaRapida_;
  std::string password_;
  std::size_t maxEnVuelo_;  // trabajos en la cola
  std::size_t maxGrandes_;  // de ellos, con búferes de bloque grande

  // Del hilo que llama: primer error al escribir, diccionario del archivo en curso, trabajos
  // libres.
  Estado estado_ = exito();
  VentanaDeflate ventana_;  // la del archivo que se lee
  std::vector<std::unique_ptr<Trabajo>> libresChicos_, libresGrandes_;
  std::size_t grandesEnCola_ = 0;
  std::shared_ptr<DecisionArchivo> archivo_;  // el de la última entrada encolada
  EscrituraEnOrden escritura_;
  CompresorDeflate compresor_{kNivelDeflate, kDeflateCrudo};  // para los trabajos que hace
  ContadorAes ctr_;

  // Compartido con los hilos de trabajo.
  std::mutex mu_;
  // Trabajo por tomar; el primero de la cola, listo; claves listas; turno del SHA-256.
  std::condition_variable cvTrabajo_, cvFrente_, cvClaves_, cvTurno_;
  std::deque<std::unique_ptr<Trabajo>> cola_;
  std::vector<std::unique_ptr<CifradorAes>> cifradores_;  // libres, para sellar entradas
  bool parar_ = false;
  std::vector<std::thread> hilos_;
};

}  // namespace

Estado agregarCarpetaEnParalelo(EscritorZip& w, const std::string& origen,
                                const std::string& prefijo, const std::string& password,
                                int hilos) {
  auto tuberia = std::make_unique<Tuberia>(w, password, hilos);
  EmpaqueArchivo empaque;
  empaque.abrirEntrada = [&](const std::string& nombre, bool zip64) {
    return tuberia->encolarEntrada(nombre, zip64);
  };
  empaque.empacarContenido = [&](int fd, std::uint64_t tamano, const std::string& ruta) {
    return tuberia->encolarContenido(fd, tamano, ruta);
  };
  Estado recorrido = empacarCarpeta(origen, prefijo, empaque);
  // Lo ya encolado va antes que el error del recorrido o de la lectura: el primer error gana.
  Estado escritura = tuberia->terminar();
  if (!escritura) return escritura;
  return recorrido;
}

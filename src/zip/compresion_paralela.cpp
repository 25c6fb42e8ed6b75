#include "zip/compresion_paralela.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/archivos.h"
#include "zip/cifrado_aes.h"
#include "zip/empaque_carpeta.h"
#include "zip/prueba_deflate.h"

namespace {

constexpr std::size_t kBloque = 128 * 1024;      // datos leídos por trabajo de compresión
constexpr std::size_t kDiccionario = 32 * 1024;  // ventana de Deflate
// Un bloque que se comprime antes de que su archivo esté decidido pregunta entre trozos de este
// tamaño si ya se decidió almacenarlo, para dejar de comprimir.
constexpr std::size_t kTrozoVigilado = 16 * 1024;

// Destino de los bloques de un archivo, según la prueba de su primer bloque.
enum class Destino { Pendiente, Comprimir, Almacenar };

// La decisión de un archivo, compartida por sus bloques: la escribe el hilo que prueba el primer
// bloque y la leen los que comprimen los siguientes y el que escribe.
struct DecisionArchivo {
  std::atomic<Destino> destino{Destino::Pendiente};
};

// Una unidad de trabajo, en el orden en que sus bytes van al archivo.
struct Trabajo {
  enum class Tipo { Entrada, Bloque };
  Tipo tipo = Tipo::Bloque;
  // Entrada: nombre y sal y claves (las deriva un hilo de trabajo).
  std::string nombre;
  bool zip64 = false;
  MaterialAes material;
  // Bloque: datos leídos, diccionario (los 32 KiB previos del archivo) y datos comprimidos.
  std::vector<std::uint8_t> leidos;
  std::size_t largoLeidos = 0;
  std::vector<std::uint8_t> diccionario;
  std::size_t largoDiccionario = 0;
  bool ultimo = false;
  std::shared_ptr<DecisionArchivo> decision;  // la de su archivo
  bool prueba = false;  // primer bloque de su archivo: su hilo de trabajo decide el destino
  std::vector<std::uint8_t> comprimidos;
  std::size_t largoComprimidos = 0;
  // Error del hilo de trabajo; vacío si no falló.
  std::string error;
  bool listo = false;
};

// Lee hasta llenar n bytes o llegar al final; -1 con errno si falla.
ssize_t leerCompleto(int fd, std::uint8_t* p, std::size_t n) {
  std::size_t total = 0;
  while (total < n) {
    ssize_t k = read(fd, p + total, n - total);
    if (k < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (k == 0) break;
    total += static_cast<std::size_t>(k);
  }
  return static_cast<ssize_t>(total);
}

// Cómo terminó un tramo de Deflate.
enum class Tramo { Listo, Cancelado, Fallido };

// Pasa n bytes de p por el flujo de compresor con flush al final y agrega la salida a
// t.comprimidos. Con vigilar, avanza en trozos y se cancela si el archivo se decide almacenar.
// Deja el texto del error en t.error.
Tramo desinflarTramo(CompresorDeflate& compresor, const std::uint8_t* p, std::size_t n, int flush,
                     Trabajo& t, const DecisionArchivo* vigilar) {
  z_stream& z = compresor.z();
  std::size_t hecho = 0;
  for (;;) {
    std::size_t k = n - hecho;
    if (vigilar) {
      if (vigilar->destino.load(std::memory_order_acquire) == Destino::Almacenar)
        return Tramo::Cancelado;
      k = std::min(k, kTrozoVigilado);
    }
    const bool ultimoTrozo = hecho + k == n;
    const int f = ultimoTrozo ? flush : Z_NO_FLUSH;
    z.next_in = const_cast<Bytef*>(p + hecho);
    z.avail_in = static_cast<uInt>(k);
    hecho += k;
    for (;;) {
      if (t.largoComprimidos == t.comprimidos.size())
        t.comprimidos.resize(std::max<std::size_t>(t.comprimidos.size() * 2, 4096));
      z.next_out = t.comprimidos.data() + t.largoComprimidos;
      z.avail_out = static_cast<uInt>(t.comprimidos.size() - t.largoComprimidos);
      int r = deflate(&z, f);
      t.largoComprimidos = t.comprimidos.size() - z.avail_out;
      if (r == Z_STREAM_END) break;
      if (r != Z_OK && r != Z_BUF_ERROR) {
        t.error = "zip: error de Deflate";
        return Tramo::Fallido;
      }
      if (f != Z_FINISH && z.avail_out > 0 && z.avail_in == 0) break;
    }
    if (ultimoTrozo) return Tramo::Listo;
  }
}

// Prepara el compresor para el bloque: flujo nuevo con su diccionario y salida a la medida.
bool iniciarBloque(CompresorDeflate& compresor, Trabajo& t) {
  z_stream& z = compresor.z();
  if (!compresor.reiniciar() ||
      (t.largoDiccionario > 0 &&
       deflateSetDictionary(&z, t.diccionario.data(), static_cast<uInt>(t.largoDiccionario)) !=
           Z_OK)) {
    t.error = "zip: error de Deflate";
    return false;
  }
  std::size_t cota = deflateBound(&z, t.largoLeidos) + 64;
  if (t.comprimidos.size() < cota) t.comprimidos.resize(cota);
  t.largoComprimidos = 0;
  return true;
}

// Comprime los datos leídos del bloque, con su diccionario. Si su archivo aún no está decidido,
// para en cuanto se decida almacenarlo (la salida ya no sirve).
void comprimirBloque(CompresorDeflate& compresor, Trabajo& t) {
  if (!iniciarBloque(compresor, t)) return;
  const DecisionArchivo* vigilar =
      t.decision->destino.load(std::memory_order_acquire) == Destino::Pendiente ? t.decision.get()
                                                                                : nullptr;
  desinflarTramo(compresor, t.leidos.data(), t.largoLeidos, t.ultimo ? Z_FINISH : Z_SYNC_FLUSH, t,
                 vigilar);
}

// Primer bloque de un archivo: comprime la muestra (los primeros 64 KiB, o el archivo entero si
// es menor) y decide con ella el destino de todo el archivo, sin comprimirla dos veces. Si
// conviene comprimir, sigue con el resto del bloque; la salida es la misma que sin la prueba.
void probarPrimerBloque(CompresorDeflate& compresor, Trabajo& t) {
  DecisionArchivo& decision = *t.decision;
  auto decidir = [&](Destino d) { decision.destino.store(d, std::memory_order_release); };
  if (!iniciarBloque(compresor, t)) return decidir(Destino::Comprimir);
  if (t.ultimo && t.largoLeidos <= kMuestraPrueba) {
    // El archivo entero es la muestra: su compresión terminada es la prueba.
    Tramo r = desinflarTramo(compresor, t.leidos.data(), t.largoLeidos, Z_FINISH, t, nullptr);
    bool almacenar = r == Tramo::Listo && convieneAlmacenar(t.largoLeidos, t.largoComprimidos);
    return decidir(almacenar ? Destino::Almacenar : Destino::Comprimir);
  }
  const std::size_t muestra = std::min(t.largoLeidos, kMuestraPrueba);
  if (desinflarTramo(compresor, t.leidos.data(), muestra, Z_NO_FLUSH, t, nullptr) != Tramo::Listo)
    return decidir(Destino::Comprimir);
  Resultado<std::uint64_t> prueba = tamanoAlTerminar(compresor);
  if (!prueba) {
    t.error = prueba.error().mensaje;
    return decidir(Destino::Comprimir);
  }
  if (convieneAlmacenar(muestra, prueba.valor())) return decidir(Destino::Almacenar);
  decidir(Destino::Comprimir);
  desinflarTramo(compresor, t.leidos.data() + muestra, t.largoLeidos - muestra,
                 t.ultimo ? Z_FINISH : Z_SYNC_FLUSH, t, nullptr);
}

// Cola de trabajos: este hilo encola entradas y bloques y los escribe en orden cuando están
// listos; los hilos de trabajo derivan claves, prueban el primer bloque de cada archivo y
// comprimen. Los bloques de un archivo que se almacena los arma este hilo al escribirlos.
class Tuberia {
 public:
  Tuberia(EscritorZip& w, std::string password, int hilos)
      : w_(w),
        viaRapida_(w.viaRapida()),
        password_(std::move(password)),
        maxEnVuelo_(static_cast<std::size_t>(hilos) * 3 + 2) {
    for (int i = 0; i < hilos; i++) hilos_.emplace_back([this] { trabajar(); });
  }

  ~Tuberia() {
    {
      std::lock_guard<std::mutex> l(mu_);
      parar_ = true;
    }
    cvTrabajo_.notify_all();
    for (auto& h : hilos_) h.join();
  }

  // Encola la entrada nombre; un hilo de trabajo le deriva sal y claves.
  Estado encolarEntrada(const std::string& nombre, bool zip64) {
    Resultado<std::unique_ptr<Trabajo>> t = nuevoConLugar(Trabajo::Tipo::Entrada);
    if (!t) return t.error();
    t.valor()->nombre = nombre;
    t.valor()->zip64 = zip64;
    encolar(std::move(t.valor()));
    return exito();
  }

  // Lee fd hasta el final en bloques y los encola, cada uno con los 32 KiB que lo preceden. Con
  // la vía rápida, el primero decide el destino de todos; sin ella, todos se comprimen.
  Estado encolarContenido(int fd, const std::string& ruta) {
    largoDiccionario_ = 0;
    auto decision = std::make_shared<DecisionArchivo>();
    if (!viaRapida_) decision->destino = Destino::Comprimir;
    bool primero = true;
    for (;;) {
      Resultado<std::unique_ptr<Trabajo>> r = nuevoConLugar(Trabajo::Tipo::Bloque);
      if (!r) return r.error();
      std::unique_ptr<Trabajo> t = std::move(r.valor());
      if (t->leidos.size() < kBloque) t->leidos.resize(kBloque);
      ssize_t n = leerCompleto(fd, t->leidos.data(), kBloque);
      if (n < 0) {
        int err = errno;
        reciclar(std::move(t));
        return Error{errorSistema("read", ruta, err)};
      }
      if (n == 0) {
        // Fin tras un bloque lleno: el escritor cierra el flujo con un bloque final vacío.
        reciclar(std::move(t));
        return exito();
      }
      t->largoLeidos = static_cast<std::size_t>(n);
      t->ultimo = t->largoLeidos < kBloque;
      t->decision = decision;
      t->prueba = primero && viaRapida_;
      primero = false;
      // Un bloque de un archivo que ya se decidió almacenar no espera a ningún hilo de trabajo.
      t->listo = decision->destino.load(std::memory_order_acquire) == Destino::Almacenar;
      if (t->diccionario.size() < kDiccionario) t->diccionario.resize(kDiccionario);
      t->largoDiccionario = largoDiccionario_;
      std::memcpy(t->diccionario.data(), diccionario_, largoDiccionario_);
      // Los últimos 32 KiB leídos son el diccionario del bloque siguiente.
      if (t->largoLeidos >= kDiccionario) {
        std::memcpy(diccionario_, t->leidos.data() + t->largoLeidos - kDiccionario, kDiccionario);
        largoDiccionario_ = kDiccionario;
      } else {
        std::size_t conservar = std::min(largoDiccionario_, kDiccionario - t->largoLeidos);
        std::memmove(diccionario_, diccionario_ + largoDiccionario_ - conservar, conservar);
        std::memcpy(diccionario_ + conservar, t->leidos.data(), t->largoLeidos);
        largoDiccionario_ = conservar + t->largoLeidos;
      }
      bool ultimo = t->ultimo;
      encolar(std::move(t));
      if (ultimo) return exito();
    }
  }

  // Escribe en orden todo lo encolado; devuelve el primer error.
  Estado terminar() {
    while (estado_ && !colaVacia()) consumirPrimero();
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

  // Escribe los primeros trabajos hasta que haya lugar en la cola y da un trabajo vacío de tipo
  // tipo; el primer error si alguno falla.
  Resultado<std::unique_ptr<Trabajo>> nuevoConLugar(Trabajo::Tipo tipo) {
    while (estado_ && enCola() >= maxEnVuelo_) consumirPrimero();
    if (!estado_) return estado_.error();
    std::unique_ptr<Trabajo> t;
    if (libres_.empty()) {
      t = std::make_unique<Trabajo>();
    } else {
      t = std::move(libres_.back());
      libres_.pop_back();
    }
    t->tipo = tipo;
    t->error.clear();
    t->listo = false;
    t->ultimo = false;
    t->decision.reset();
    t->prueba = false;
    t->largoLeidos = t->largoComprimidos = t->largoDiccionario = 0;
    return t;
  }

  void reciclar(std::unique_ptr<Trabajo> t) {
    if (libres_.size() < maxEnVuelo_) libres_.push_back(std::move(t));
  }

  void encolar(std::unique_ptr<Trabajo> t) {
    {
      std::lock_guard<std::mutex> l(mu_);
      cola_.push_back(std::move(t));
    }
    cvTrabajo_.notify_one();
  }

  // Espera a que el primer trabajo de la cola esté listo, lo escribe y guarda el primer error.
  void consumirPrimero() {
    std::unique_ptr<Trabajo> t;
    {
      std::unique_lock<std::mutex> l(mu_);
      cvListo_.wait(l, [this] { return cola_.front()->listo; });
      t = std::move(cola_.front());
      cola_.pop_front();
      // Un bloque listo desde que se encoló pudo salir sin que un hilo de trabajo lo tomara.
      if (siguiente_ > 0) siguiente_--;
    }
    Estado e = consumir(*t);
    reciclar(std::move(t));
    if (!e) estado_ = e;
  }

  Estado consumir(Trabajo& t) {
    if (t.tipo == Trabajo::Tipo::Bloque &&
        t.decision->destino.load(std::memory_order_acquire) == Destino::Almacenar) {
      // Lo que un hilo alcanzó a comprimir antes de la decisión se descarta.
      return w_.escribirAlmacenado(t.leidos.data(), t.largoLeidos);
    }
    if (!t.error.empty()) return Error{t.error};
    if (t.tipo == Trabajo::Tipo::Entrada) return w_.crearEntrada(t.nombre, t.material, t.zip64);
    return w_.escribirComprimido(t.comprimidos.data(), t.largoComprimidos, t.largoLeidos, t.ultimo);
  }

  void trabajar() {
    CompresorDeflate compresor(kNivelDeflate, kDeflateCrudo);
    for (;;) {
      Trabajo* t = nullptr;
      {
        std::unique_lock<std::mutex> l(mu_);
        cvTrabajo_.wait(l, [this] { return parar_ || siguiente_ < cola_.size(); });
        if (parar_) break;
        t = cola_[siguiente_++].get();
        if (t->listo) continue;
      }
      if (t->tipo == Trabajo::Tipo::Entrada) {
        Estado e = generarSal(t->material.sal, kLargoSal);
        if (e) e = derivarClaves(password_, t->material);
        if (!e) t->error = e.error().mensaje;
      } else if (t->prueba) {
        probarPrimerBloque(compresor, *t);
      } else if (t->decision->destino.load(std::memory_order_acquire) != Destino::Almacenar) {
        comprimirBloque(compresor, *t);
      }
      {
        std::lock_guard<std::mutex> l(mu_);
        t->listo = true;
      }
      cvListo_.notify_all();
    }
  }

  EscritorZip& w_;
  bool viaRapida_;
  std::string password_;
  std::size_t maxEnVuelo_;

  // Del hilo que llama: primer error al escribir, diccionario del archivo en curso, trabajos
  // libres.
  Estado estado_ = exito();
  std::uint8_t diccionario_[kDiccionario];
  std::size_t largoDiccionario_ = 0;
  std::vector<std::unique_ptr<Trabajo>> libres_;

  // Compartido con los hilos de trabajo.
  std::mutex mu_;
  std::condition_variable cvTrabajo_, cvListo_;
  std::deque<std::unique_ptr<Trabajo>> cola_;
  std::size_t siguiente_ = 0;  // primer trabajo de la cola que nadie ha tomado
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
  empaque.empacarContenido = [&](int fd, const std::string& ruta) {
    return tuberia->encolarContenido(fd, ruta);
  };
  Estado recorrido = empacarCarpeta(origen, prefijo, empaque);
  // Lo ya encolado va antes que el error del recorrido o de la lectura: el primer error gana.
  Estado escritura = tuberia->terminar();
  if (!escritura) return escritura;
  return recorrido;
}

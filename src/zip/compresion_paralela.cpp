#include "zip/compresion_paralela.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "util/archivos.h"
#include "zip/bloques_almacenados.h"
#include "zip/cifrado_aes.h"
#include "zip/contador_aes.h"
#include "zip/empaque_carpeta.h"
#include "zip/prueba_deflate.h"
#include "zip/resumen_sha256.h"

namespace {

constexpr std::size_t kDiccionario = 32 * 1024;  // ventana de Deflate

// Destino de los bloques de un archivo, según la prueba de su primer bloque.
enum class Destino { Pendiente, Comprimir, Almacenar };

// Lo que comparten la entrada de un archivo y sus bloques. La decisión la escribe el hilo que
// prueba el primer bloque y la leen los que comprimen los siguientes y el que escribe. Las claves
// las escribe el hilo que las deriva, bajo el candado de la tubería, antes de marcarlas listas.
// El SHA-256 lo lleva cada bloque en su turno, en orden: solo el hilo del bloque cuyo índice es
// bloquesResumidos lo toca; el que escribe lo termina cuando todos los bloques están listos.
struct DecisionArchivo {
  std::atomic<Destino> destino{Destino::Pendiente};
  MaterialAes material;
  bool clavesListas = false;  // bajo el candado: material ya derivado (o su derivación falló)
  bool clavesValidas = false;
  ResumenSha256 resumen;
  std::uint64_t bloquesResumidos = 0;  // bajo el candado
};

// Una entrada ya consumida que el escritor abre con el primer bloque de su archivo.
struct EntradaPorAbrir {
  std::string nombre;
  MaterialAes material;
  bool zip64 = false;
};

enum class TipoTrabajo { Entrada, Bloque };

// Lo propio de una unidad de trabajo; una nueva empieza con EstadoTrabajo{}.
struct EstadoTrabajo {
  TipoTrabajo tipo = TipoTrabajo::Bloque;
  // Entrada: nombre y sal y claves (las deriva un hilo de trabajo).
  std::string nombre;
  bool zip64 = false;
  MaterialAes material;
  // Bloque: largo de los datos leídos desde el byte inicio del archivo, del diccionario (los 32
  // KiB previos del archivo) y de los datos comprimidos.
  std::size_t largoLeidos = 0;
  std::uint64_t inicio = 0;
  std::uint64_t indice = 0;  // número del bloque en su archivo
  bool cifrado = false;      // leidos ya va cifrado en su lugar de los bloques almacenados
  std::size_t largoDiccionario = 0;
  bool ultimo = false;
  std::shared_ptr<DecisionArchivo> decision;  // la de su archivo (también de su entrada)
  bool prueba = false;  // primer bloque de su archivo: su hilo de trabajo decide el destino
  std::size_t largoComprimidos = 0;
  // Error del hilo de trabajo; vacío si no falló.
  std::string error;
  bool tomado = false;  // bajo el candado: un hilo de trabajo ya lo tiene
  bool listo = false;
};

// Una unidad de trabajo, en el orden en que sus bytes van al archivo: sus búferes, que conservan
// su capacidad de una unidad a la siguiente, y su estado.
struct Trabajo {
  std::vector<std::uint8_t> leidos;
  std::vector<std::uint8_t> diccionario;
  std::vector<std::uint8_t> comprimidos;
  EstadoTrabajo estado;
};

// Pasa n bytes de p por el flujo de compresor con flush al final y agrega la salida a
// t.comprimidos. Si falla, deja el texto del error en t.estado.error y devuelve falso.
bool desinflarTramo(CompresorDeflate& compresor, const std::uint8_t* p, std::size_t n, int flush,
                    Trabajo& t) {
  z_stream& z = compresor.z();
  z.next_in = const_cast<Bytef*>(p);
  z.avail_in = static_cast<uInt>(n);
  for (;;) {
    if (t.estado.largoComprimidos == t.comprimidos.size())
      t.comprimidos.resize(std::max<std::size_t>(t.comprimidos.size() * 2, 4096));
    z.next_out = t.comprimidos.data() + t.estado.largoComprimidos;
    z.avail_out = static_cast<uInt>(t.comprimidos.size() - t.estado.largoComprimidos);
    int r = deflate(&z, flush);
    t.estado.largoComprimidos = t.comprimidos.size() - z.avail_out;
    if (r == Z_STREAM_END) return true;
    if (r != Z_OK && r != Z_BUF_ERROR) {
      t.estado.error = "zip: error de Deflate";
      return false;
    }
    if (flush != Z_FINISH && z.avail_out > 0 && z.avail_in == 0) return true;
  }
}

// Prepara el compresor para el bloque: flujo nuevo con su diccionario y salida a la medida.
bool iniciarBloque(CompresorDeflate& compresor, Trabajo& t) {
  z_stream& z = compresor.z();
  if (!compresor.reiniciar() ||
      (t.estado.largoDiccionario > 0 &&
       deflateSetDictionary(&z, t.diccionario.data(),
                            static_cast<uInt>(t.estado.largoDiccionario)) != Z_OK)) {
    t.estado.error = "zip: error de Deflate";
    return false;
  }
  std::size_t cota = deflateBound(&z, t.estado.largoLeidos) + 64;
  if (t.comprimidos.size() < cota) t.comprimidos.resize(cota);
  t.estado.largoComprimidos = 0;
  return true;
}

// Comprime los datos leídos del bloque, con su diccionario.
void comprimirBloque(CompresorDeflate& compresor, Trabajo& t) {
  if (!iniciarBloque(compresor, t)) return;
  desinflarTramo(compresor, t.leidos.data(), t.estado.largoLeidos,
                 t.estado.ultimo ? Z_FINISH : Z_SYNC_FLUSH, t);
}

// Primer bloque de un archivo: comprime la muestra (los primeros 64 KiB, o el archivo entero si
// es menor) y decide con ella el destino de todo el archivo, sin comprimirla dos veces; decidir
// publica la decisión en cuanto se toma. Si conviene comprimir, sigue con el resto del bloque; la
// salida es la misma que sin la prueba.
template <typename Decidir>
void probarPrimerBloque(CompresorDeflate& compresor, Trabajo& t, Decidir decidir) {
  if (!iniciarBloque(compresor, t)) return decidir(Destino::Comprimir);
  if (t.estado.ultimo && t.estado.largoLeidos <= kMuestraPrueba) {
    // El archivo entero es la muestra: su compresión terminada es la prueba.
    bool listo = desinflarTramo(compresor, t.leidos.data(), t.estado.largoLeidos, Z_FINISH, t);
    bool almacenar = listo && convieneAlmacenar(t.estado.largoLeidos, t.estado.largoComprimidos);
    return decidir(almacenar ? Destino::Almacenar : Destino::Comprimir);
  }
  const std::size_t muestra = std::min(t.estado.largoLeidos, kMuestraPrueba);
  if (!desinflarTramo(compresor, t.leidos.data(), muestra, Z_NO_FLUSH, t))
    return decidir(Destino::Comprimir);
  Resultado<std::uint64_t> prueba = tamanoAlTerminar(compresor);
  if (!prueba) {
    t.estado.error = prueba.error().mensaje;
    return decidir(Destino::Comprimir);
  }
  if (convieneAlmacenar(muestra, prueba.valor())) return decidir(Destino::Almacenar);
  decidir(Destino::Comprimir);
  desinflarTramo(compresor, t.leidos.data() + muestra, t.estado.largoLeidos - muestra,
                 t.estado.ultimo ? Z_FINISH : Z_SYNC_FLUSH, t);
}

// Cifra en su lugar los n bytes de datos que empiezan en el byte inicio de un archivo almacenado,
// cada uno en la posición que le toca entre los encabezados de los bloques almacenados.
Estado cifrarAlmacenados(ContadorAes& ctr, std::uint64_t inicio, std::uint8_t* datos,
                         std::size_t n) {
  while (n > 0) {
    // Hasta el final del bloque almacenado en que cae inicio.
    const std::size_t k = static_cast<std::size_t>(
        std::min<std::uint64_t>(n, kMaximoAlmacenado - inicio % kMaximoAlmacenado));
    Estado e = ctr.cifrar(posicionAlmacenada(inicio), datos, k);
    if (!e) return e;
    inicio += k;
    datos += k;
    n -= k;
  }
  return exito();
}

// Cola de trabajos: este hilo encola entradas y bloques y los escribe en orden cuando están
// listos; los hilos de trabajo derivan claves, prueban el primer bloque de cada archivo y
// comprimen, o cifran (AES en modo contador) los datos de un archivo que se almacena. Este hilo
// arma los bloques almacenados, autentica (HMAC) y escribe, en orden.
class Tuberia {
 public:
  Tuberia(EscritorZip& w, std::string password, int hilos)
      : w_(w),
        viaRapida_(w.viaRapida()),
        password_(std::move(password)),
        // Cola honda: mientras este hilo espera el primer trabajo, los demás tienen qué hacer.
        maxEnVuelo_(static_cast<std::size_t>(hilos) * 5 + 2) {
    for (int i = 0; i < hilos; i++) hilos_.emplace_back([this] { trabajar(); });
  }

  ~Tuberia() {
    {
      std::lock_guard<std::mutex> l(mu_);
      parar_ = true;
    }
    cvTrabajo_.notify_all();
    cvListo_.notify_all();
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
  // la vía rápida, el primero decide el destino de todos; sin ella, todos se comprimen.
  Estado encolarContenido(int fd, const std::string& ruta) {
    largoDiccionario_ = 0;
    std::shared_ptr<DecisionArchivo> decision = archivo_;
    std::uint64_t inicio = 0;
    std::uint64_t indice = 0;
    bool primero = true;
    for (;;) {
      Resultado<std::unique_ptr<Trabajo>> r = nuevoConLugar(TipoTrabajo::Bloque);
      if (!r) return r.error();
      std::unique_ptr<Trabajo> t = std::move(r.valor());
      if (t->leidos.size() < kBloqueParalelo) t->leidos.resize(kBloqueParalelo);
      ssize_t n = leerHastaLlenar(fd, t->leidos.data(), kBloqueParalelo);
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
      t->estado.largoLeidos = static_cast<std::size_t>(n);
      t->estado.inicio = inicio;
      t->estado.indice = indice++;
      inicio += t->estado.largoLeidos;
      t->estado.ultimo = t->estado.largoLeidos < kBloqueParalelo;
      t->estado.decision = decision;
      t->estado.prueba = primero && viaRapida_;
      primero = false;
      // Un archivo que ya se decidió almacenar no necesita diccionarios.
      if (decision->destino.load(std::memory_order_acquire) != Destino::Almacenar) {
        if (t->diccionario.size() < kDiccionario) t->diccionario.resize(kDiccionario);
        t->estado.largoDiccionario = largoDiccionario_;
        std::memcpy(t->diccionario.data(), diccionario_, largoDiccionario_);
        // Los últimos 32 KiB leídos son el diccionario del bloque siguiente.
        if (t->estado.largoLeidos >= kDiccionario) {
          std::memcpy(diccionario_, t->leidos.data() + t->estado.largoLeidos - kDiccionario,
                      kDiccionario);
          largoDiccionario_ = kDiccionario;
        } else {
          std::size_t conservar = std::min(largoDiccionario_, kDiccionario - t->estado.largoLeidos);
          std::memmove(diccionario_, diccionario_ + largoDiccionario_ - conservar, conservar);
          std::memcpy(diccionario_ + conservar, t->leidos.data(), t->estado.largoLeidos);
          largoDiccionario_ = conservar + t->estado.largoLeidos;
        }
      }
      bool ultimo = t->estado.ultimo;
      encolar(std::move(t));
      if (ultimo) return exito();
    }
  }

  // Escribe en orden todo lo encolado y completa el último archivo; devuelve el primer error.
  Estado terminar() {
    while (estado_ && !colaVacia()) consumirPrimero();
    if (estado_) estado_ = completarArchivo();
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
  Resultado<std::unique_ptr<Trabajo>> nuevoConLugar(TipoTrabajo tipo) {
    while (estado_ && enCola() >= maxEnVuelo_) consumirPrimero();
    if (!estado_) return estado_.error();
    std::unique_ptr<Trabajo> t;
    if (libres_.empty()) {
      t = std::make_unique<Trabajo>();
    } else {
      t = std::move(libres_.back());
      libres_.pop_back();
    }
    t->estado = {};
    t->estado.tipo = tipo;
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
      cvListo_.wait(l, [this] { return cola_.front()->estado.listo; });
      t = std::move(cola_.front());
      cola_.pop_front();
    }
    Estado e = consumir(*t);
    reciclar(std::move(t));
    if (!e) estado_ = e;
  }

  Estado consumir(Trabajo& t) {
    if (t.estado.tipo == TipoTrabajo::Entrada) {
      if (!t.estado.error.empty()) return Error{t.estado.error};
      // Todos los bloques del archivo anterior ya se escribieron: su resumen está completo.
      Estado e = completarArchivo();
      if (!e) return e;
      enEscritura_ = t.estado.decision;
      // La entrada se abre con su primer bloque, cuando ya se sabe cómo van sus datos.
      porAbrir_ = EntradaPorAbrir{t.estado.nombre, t.estado.material, t.estado.zip64};
      return exito();
    }
    const bool almacenar =
        t.estado.decision->destino.load(std::memory_order_acquire) == Destino::Almacenar;
    if (porAbrir_) {
      Estado e = abrirEntrada(almacenar ? ModoEntrada::AlmacenadoCifrado : ModoEntrada::Comprimido);
      if (!e) return e;
    }
    if (almacenar) {
      // La muestra que comprimió la prueba se descarta; sus datos ya van cifrados (si no, las
      // claves o el cifrado fallaron).
      if (!t.estado.cifrado)
        return Error{t.estado.error.empty() ? "zip: bloque sin cifrar" : t.estado.error};
      return w_.escribir(t.leidos.data(), t.estado.largoLeidos);
    }
    if (!t.estado.error.empty()) return Error{t.estado.error};
    return w_.escribir(TrozoComprimido{t.comprimidos.data(), t.estado.largoComprimidos,
                                       t.estado.largoLeidos, t.estado.ultimo});
  }

  // Abre en el escritor la entrada que espera su primer bloque.
  Estado abrirEntrada(ModoEntrada modo) {
    EntradaPorAbrir e = std::move(*porAbrir_);
    porAbrir_.reset();
    return w_.crearEntrada(e.nombre, e.material, modo, e.zip64);
  }

  // Completa el archivo cuya entrada se abrió o espera abrirse: uno vacío, sin bloques, abre la
  // suya como Deflate sin datos. Después da al escritor su SHA-256.
  Estado completarArchivo() {
    if (porAbrir_) {
      Estado e = abrirEntrada(ModoEntrada::Deflate);
      if (!e) return e;
    }
    return darResumen();
  }

  // Bajo el candado: el primer trabajo de la cola que nadie tomó y que se puede hacer ya. Un
  // bloque cuyo archivo espera la prueba de su primer bloque queda para después (comprimirlo antes
  // de saber se pierde si el archivo se almacena); la prueba va antes en la cola y siempre se puede
  // tomar, así que la espera termina.
  Trabajo* tomable() {
    for (auto& t : cola_) {
      if (t->estado.tomado) continue;
      if (t->estado.tipo == TipoTrabajo::Entrada || t->estado.prueba ||
          t->estado.decision->destino.load(std::memory_order_acquire) != Destino::Pendiente)
        return t.get();
    }
    return nullptr;
  }

  // Publica el destino de un archivo y despierta a los hilos que esperan trabajo.
  void publicarDecision(DecisionArchivo& d, Destino destino) {
    {
      std::lock_guard<std::mutex> l(mu_);
      d.destino.store(destino, std::memory_order_release);
    }
    cvTrabajo_.notify_all();
  }

  // Da al escritor el SHA-256 del archivo cuya entrada está abierta, si hay; sus bloques ya están
  // todos escritos (y resumidos).
  Estado darResumen() {
    if (!enEscritura_) return exito();
    Resultado<ResumenBinario> r = enEscritura_->resumen.terminar();
    enEscritura_.reset();
    if (!r) return r.error();
    w_.fijarResumen(r.valor());
    return exito();
  }

  // Agrega los datos del bloque al SHA-256 de su archivo cuando le toca: después del bloque
  // anterior, que otro hilo tomó antes (los bloques de un archivo se toman en orden) y no espera a
  // este. Va antes de cifrar los datos en su lugar.
  void resumir(Trabajo& t) {
    DecisionArchivo& d = *t.estado.decision;
    {
      std::unique_lock<std::mutex> l(mu_);
      cvTurno_.wait(l, [&] { return parar_ || d.bloquesResumidos == t.estado.indice; });
      if (parar_) return;
    }
    Estado e = d.resumen.agregar(t.leidos.data(), t.estado.largoLeidos);
    if (!e) t.estado.error = e.error().mensaje;
    {
      std::lock_guard<std::mutex> l(mu_);
      d.bloquesResumidos++;
    }
    cvTurno_.notify_all();
  }

  // Si el archivo del bloque se almacena, cifra en su lugar sus datos con las claves de su entrada.
  // El destino ya está decidido (tomable no da bloques de un archivo pendiente y la prueba decide
  // antes de volver); espera, si hace falta, las claves: la entrada va antes en la cola, así que ya
  // la tomó otro hilo, que no espera a este. Sin claves, el error sale con la entrada y el bloque
  // no se escribe.
  void cifrarSiSeAlmacena(ContadorAes& ctr, Trabajo& t) {
    DecisionArchivo& d = *t.estado.decision;
    if (d.destino.load(std::memory_order_acquire) != Destino::Almacenar) return;
    {
      std::unique_lock<std::mutex> l(mu_);
      cvListo_.wait(l, [&] { return parar_ || d.clavesListas; });
      if (!d.clavesListas || !d.clavesValidas) return;
    }
    Estado e = ctr.iniciar(d.material.claveCifrado);
    if (e) e = cifrarAlmacenados(ctr, t.estado.inicio, t.leidos.data(), t.estado.largoLeidos);
    if (!e) {
      t.estado.error = e.error().mensaje;
      return;
    }
    t.estado.cifrado = true;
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
      bool clavesListas = false;
      if (t->estado.tipo == TipoTrabajo::Entrada) {
        Estado e = generarSal(t->estado.material.sal, kLargoSal);
        if (e) e = derivarClaves(password_, t->estado.material);
        if (!e) t->estado.error = e.error().mensaje;
        t->estado.decision->material = t->estado.material;
        clavesListas = true;
      } else {
        resumir(*t);
        if (t->estado.prueba) {
          probarPrimerBloque(compresor, *t,
                             [&](Destino d) { publicarDecision(*t->estado.decision, d); });
        } else if (t->estado.decision->destino.load(std::memory_order_acquire) ==
                   Destino::Comprimir) {
          comprimirBloque(compresor, *t);
        }
        cifrarSiSeAlmacena(ctr, *t);
      }
      {
        std::lock_guard<std::mutex> l(mu_);
        if (clavesListas) {
          t->estado.decision->clavesListas = true;
          t->estado.decision->clavesValidas = t->estado.error.empty();
        }
        t->estado.listo = true;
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
  std::shared_ptr<DecisionArchivo> archivo_;      // el de la última entrada encolada
  std::shared_ptr<DecisionArchivo> enEscritura_;  // el de la entrada abierta en el escritor
  std::optional<EntradaPorAbrir> porAbrir_;       // la entrada que espera su primer bloque

  // Compartido con los hilos de trabajo.
  std::mutex mu_;
  std::condition_variable cvTrabajo_, cvListo_, cvTurno_;
  std::deque<std::unique_ptr<Trabajo>> cola_;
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

#include "zip/compresion_paralela.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "util/archivos.h"
#include "zip/deflate_crudo.h"
#include "util/descriptor_archivo.h"
#include "zip/recorrido.h"

namespace {

constexpr std::size_t kBloque = 128 * 1024;      // entrada de cada trabajo de compresión
constexpr std::size_t kDiccionario = 32 * 1024;  // ventana de Deflate

// Una unidad de trabajo, en el orden en que sus bytes van al archivo.
struct Trabajo {
  enum class Tipo { Entrada, Bloque, Error };
  Tipo tipo = Tipo::Bloque;
  // Entrada: nombre y sal y claves (las deriva un hilo de trabajo).
  std::string nombre;
  bool zip64 = false;
  MaterialAes material;
  // Bloque: datos leídos, diccionario (los 32 KiB previos del archivo) y resultado.
  std::vector<std::uint8_t> entrada;
  std::size_t largoEntrada = 0;
  std::vector<std::uint8_t> diccionario;
  std::size_t largoDiccionario = 0;
  bool ultimo = false;
  std::vector<std::uint8_t> salida;
  std::size_t largoSalida = 0;
  // Error: del recorrido, de la lectura o del hilo de trabajo.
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

class Tuberia {
 public:
  Tuberia(EscritorZip& w, std::string origen, std::string prefijo, std::string password, int hilos)
      : w_(w),
        recorrido_(origen),
        prefijo_(std::move(prefijo)),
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

  Estado correr() {
    for (;;) {
      while (!productorTermino_ && enCola() < maxEnVuelo_) producir();
      std::unique_ptr<Trabajo> t;
      {
        std::unique_lock<std::mutex> l(mu_);
        if (cola_.empty()) break;
        cvListo_.wait(l, [this] { return cola_.front()->listo; });
        t = std::move(cola_.front());
        cola_.pop_front();
        siguiente_--;
      }
      Estado e = consumir(*t);
      reciclar(std::move(t));
      if (!e) return e;
    }
    return exito();
  }

 private:
  std::size_t enCola() {
    std::lock_guard<std::mutex> l(mu_);
    return cola_.size();
  }

  std::unique_ptr<Trabajo> nuevo(Trabajo::Tipo tipo) {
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
    t->largoEntrada = t->largoSalida = t->largoDiccionario = 0;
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

  void encolarError(std::string error) {
    auto t = nuevo(Trabajo::Tipo::Error);
    t->error = std::move(error);  // un hilo de trabajo lo marca listo, como a los demás
    encolar(std::move(t));
    productorTermino_ = true;
    archivo_.cerrar();
  }

  // Agrega a la cola el trabajo siguiente: un bloque del archivo abierto o la entrada siguiente.
  void producir() {
    if (archivo_.abierto()) {
      auto t = nuevo(Trabajo::Tipo::Bloque);
      if (t->entrada.size() < kBloque) t->entrada.resize(kBloque);
      ssize_t n = leerCompleto(archivo_.get(), t->entrada.data(), kBloque);
      if (n < 0) {
        int err = errno;
        reciclar(std::move(t));
        encolarError(errorSistema("read", rutaAbierta_, err));
        return;
      }
      if (n == 0) {
        // Fin tras un bloque lleno: el escritor cierra el flujo con un bloque final vacío.
        reciclar(std::move(t));
        archivo_.cerrar();
        return;
      }
      t->largoEntrada = static_cast<std::size_t>(n);
      t->ultimo = t->largoEntrada < kBloque;
      if (t->diccionario.size() < kDiccionario) t->diccionario.resize(kDiccionario);
      t->largoDiccionario = largoDiccionario_;
      std::memcpy(t->diccionario.data(), diccionario_, largoDiccionario_);
      // Los últimos 32 KiB leídos son el diccionario del bloque siguiente.
      if (t->largoEntrada >= kDiccionario) {
        std::memcpy(diccionario_, t->entrada.data() + t->largoEntrada - kDiccionario, kDiccionario);
        largoDiccionario_ = kDiccionario;
      } else {
        std::size_t conservar = std::min(largoDiccionario_, kDiccionario - t->largoEntrada);
        std::memmove(diccionario_, diccionario_ + largoDiccionario_ - conservar, conservar);
        std::memcpy(diccionario_ + conservar, t->entrada.data(), t->largoEntrada);
        largoDiccionario_ = conservar + t->largoEntrada;
      }
      bool ultimo = t->ultimo;
      encolar(std::move(t));
      if (ultimo) archivo_.cerrar();
      return;
    }
    PasoRecorrido paso;
    while (recorrido_.siguiente(paso)) {
      if (!paso.error.empty()) {
        encolarError(paso.error);
        return;
      }
      if (paso.esCarpeta) continue;
      auto t = nuevo(Trabajo::Tipo::Entrada);
      t->nombre = nombreEntradaZip(prefijo_, paso.rel);
      t->zip64 = entradaNecesitaZip64(paso.ruta);
      encolar(std::move(t));
      archivo_ = DescriptorArchivo(open(paso.ruta.c_str(), O_RDONLY | O_CLOEXEC));
      if (!archivo_.abierto()) {
        encolarError(errorSistema("open", paso.ruta, errno));
        return;
      }
      posix_fadvise(archivo_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
      rutaAbierta_ = paso.ruta;
      largoDiccionario_ = 0;
      return;
    }
    productorTermino_ = true;
  }

  Estado consumir(Trabajo& t) {
    if (!t.error.empty()) return Error{t.error};
    switch (t.tipo) {
      case Trabajo::Tipo::Entrada:
        return w_.crearEntrada(t.nombre, t.material, t.zip64);
      case Trabajo::Tipo::Bloque:
        return w_.escribirComprimido(t.salida.data(), t.largoSalida, t.largoEntrada, t.ultimo);
      case Trabajo::Tipo::Error:
        break;
    }
    return Error{t.error};
  }

  void trabajar() {
    DeflateCrudo compresor;
    for (;;) {
      Trabajo* t = nullptr;
      {
        std::unique_lock<std::mutex> l(mu_);
        cvTrabajo_.wait(l, [this] { return parar_ || siguiente_ < cola_.size(); });
        if (parar_) break;
        t = cola_[siguiente_++].get();
      }
      if (t->tipo == Trabajo::Tipo::Entrada) {
        Estado e = generarSal(t->material.sal, kLargoSal);
        if (e) e = derivarClaves(password_, t->material);
        if (!e) t->error = e.error().mensaje;
      } else if (t->tipo == Trabajo::Tipo::Bloque) {
        comprimirBloque(compresor, *t);
      }
      {
        std::lock_guard<std::mutex> l(mu_);
        t->listo = true;
      }
      cvListo_.notify_all();
    }
  }

  static void comprimirBloque(DeflateCrudo& compresor, Trabajo& t) {
    z_stream& z = compresor.z();
    if (!compresor.reiniciar() ||
        (t.largoDiccionario > 0 &&
         deflateSetDictionary(&z, t.diccionario.data(), static_cast<uInt>(t.largoDiccionario)) !=
             Z_OK)) {
      t.error = "zip: error de Deflate";
      return;
    }
    std::size_t cota = deflateBound(&z, t.largoEntrada) + 64;
    if (t.salida.size() < cota) t.salida.resize(cota);
    z.next_in = t.entrada.data();
    z.avail_in = static_cast<uInt>(t.largoEntrada);
    t.largoSalida = 0;
    int flush = t.ultimo ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (t.largoSalida == t.salida.size()) t.salida.resize(t.salida.size() * 2);
      z.next_out = t.salida.data() + t.largoSalida;
      z.avail_out = static_cast<uInt>(t.salida.size() - t.largoSalida);
      int r = deflate(&z, flush);
      t.largoSalida = t.salida.size() - z.avail_out;
      if (r == Z_STREAM_END) break;
      if (r != Z_OK && r != Z_BUF_ERROR) {
        t.error = "zip: error de Deflate";
        return;
      }
      if (flush == Z_SYNC_FLUSH && z.avail_out > 0 && z.avail_in == 0) break;
    }
  }

  EscritorZip& w_;
  RecorridoCarpeta recorrido_;
  std::string prefijo_;
  std::string password_;
  std::size_t maxEnVuelo_;

  // Estado del productor (solo el hilo que llama).
  bool productorTermino_ = false;
  DescriptorArchivo archivo_;
  std::string rutaAbierta_;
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
  auto tuberia = std::make_unique<Tuberia>(w, origen, prefijo, password, hilos);
  return tuberia->correr();
}

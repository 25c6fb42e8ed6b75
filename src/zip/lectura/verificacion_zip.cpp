#include "zip/lectura/verificacion_zip.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "util/descriptor_archivo.h"
#include "util/ruta_completa.h"
#include "zip/formato/lista_sumas.h"
#include "zip/lectura/directorio_zip.h"
#include "zip/lectura/verificacion_entrada.h"

namespace {

constexpr std::size_t kNinguna = std::numeric_limits<std::size_t>::max();

bool esCarpeta(std::string_view nombre) {
  return !nombre.empty() && nombre.back() == '/';
}

// Cuenta un error y lo guarda si es de los primeros kErroresGuardados.
void agregarError(InformeVerificacion& inf, std::string_view entrada, std::string_view motivo) {
  inf.totalErrores++;
  if (inf.errores.size() < kErroresGuardados)
    inf.errores.push_back({std::string(entrada), std::string(motivo)});
}

// Errores hallados en su orden: los primeros kErroresGuardados y la cuenta de todos.
struct ErroresEnOrden {
  std::vector<ErrorEntrada> primeros;
  std::uint64_t total = 0;
  void agregar(std::string_view entrada, std::string_view motivo) {
    total++;
    if (primeros.size() < kErroresGuardados)
      primeros.push_back({std::string(entrada), std::string(motivo)});
  }
};

// Pasa al informe los errores de e, en su orden.
void agregarErrores(InformeVerificacion& inf, const ErroresEnOrden& e) {
  for (const ErrorEntrada& x : e.primeros) agregarError(inf, x.entrada, x.motivo);
  inf.totalErrores += e.total - e.primeros.size();
}

// Los hallazgos de menor índice, a lo más kErroresGuardados: cada entrada da a lo más un error, así
// que el hallazgo de una entrada que no está entre ellos nunca llega a imprimirse.
template <class T>
struct Primeros {
  std::map<std::size_t, T> porIndice;
  void agregar(std::size_t i, T valor) {
    if (porIndice.size() == kErroresGuardados && i > porIndice.rbegin()->first) return;
    porIndice.emplace(i, std::move(valor));
    if (porIndice.size() > kErroresGuardados) porIndice.erase(std::prev(porIndice.end()));
  }
  void juntar(Primeros&& otro) {
    for (auto& [i, v] : otro.porIndice) agregar(i, std::move(v));
  }
  const T* buscar(std::size_t i) const {
    auto it = porIndice.find(i);
    return it == porIndice.end() ? nullptr : &it->second;
  }
};

// Las entradas ordenadas por nombre (y por índice entre las del mismo nombre), para buscarlas.
struct IndiceNombres {
  const std::vector<EntradaDirectorio>* entradas = nullptr;
  std::vector<std::uint32_t> orden;

  explicit IndiceNombres(const std::vector<EntradaDirectorio>& e) : entradas(&e), orden(e.size()) {
    for (std::size_t i = 0; i < e.size(); i++) orden[i] = static_cast<std::uint32_t>(i);
    std::sort(orden.begin(), orden.end(), [&](std::uint32_t a, std::uint32_t b) {
      int c = e[a].nombre.compare(e[b].nombre);
      return c < 0 || (c == 0 && a < b);
    });
  }
  // La primera entrada (la de menor índice) llamada nombre, o kNinguna.
  std::size_t buscar(std::string_view nombre) const {
    auto it = std::lower_bound(
        orden.begin(), orden.end(), nombre,
        [&](std::uint32_t a, std::string_view n) { return (*entradas)[a].nombre < n; });
    if (it == orden.end() || (*entradas)[*it].nombre != nombre) return kNinguna;
    return *it;
  }
};

// Lo que deja la revisión de todas las entradas.
struct Revisiones {
  std::vector<ResumenBinario> resumenes;  // de las que pasaron
  std::vector<std::uint64_t> fines;       // dónde termina cada una que pasó; 0 si falló
  Primeros<std::string> fallas;           // motivos de las primeras que fallaron
  RevisionEntrada lista;                  // la revisión de la lista, si hay
  std::uint64_t cuantasFallan = 0;
  std::uint64_t fallanPorClave = 0;  // por el valor de verificación o por la autenticación
  std::uint64_t fallanPorValor = 0;  // por el valor de verificación
};

// Revisa todas las entradas en hilos hilos; cada hilo toma la siguiente sin revisar. La lista
// (indiceLista, si hay) pasa sus datos a receptor.
Revisiones revisarTodas(const ArchivoPosicional& a, const DirectorioZip& dir,
                        const std::string& password, int hilos, std::size_t indiceLista,
                        const ReceptorDatos& receptor) {
  const std::size_t n = dir.entradas.size();
  Revisiones rev;
  rev.resumenes.resize(n);
  rev.fines.assign(n, 0);
  std::atomic<std::size_t> siguiente{0};
  std::atomic<std::uint64_t> fallan{0}, porClave{0}, porValor{0};
  auto trabajar = [&](Primeros<std::string>& fallas) {
    RevisorEntradas revisor(a, dir.inicioCentral, password);
    for (std::size_t i; (i = siguiente.fetch_add(1)) < n;) {
      const bool esLista = i == indiceLista;
      RevisionEntrada r = revisor.revisar(dir.entradas[i], esLista ? &receptor : nullptr);
      if (r.motivo.empty()) {
        rev.resumenes[i] = r.resumen;
        rev.fines[i] = r.fin;
      } else {
        fallan++;
        if (r.tipo == TipoError::contrasenaIncorrecta || r.tipo == TipoError::autenticacion)
          porClave++;
        if (r.tipo == TipoError::contrasenaIncorrecta) porValor++;
        if (!esLista) fallas.agregar(i, r.motivo);
      }
      if (esLista) rev.lista = std::move(r);
    }
  };
  const std::size_t otros = std::min<std::size_t>(hilos > 1 ? hilos - 1 : 0, n / 2);
  std::vector<Primeros<std::string>> fallasDeCadaHilo(otros);
  std::vector<std::thread> hilosExtra;
  for (std::size_t i = 0; i < otros; i++)
    hilosExtra.emplace_back(trabajar, std::ref(fallasDeCadaHilo[i]));
  trabajar(rev.fallas);
  for (auto& h : hilosExtra) h.join();
  for (auto& f : fallasDeCadaHilo) rev.fallas.juntar(std::move(f));
  rev.cuantasFallan = fallan;
  rev.fallanPorClave = porClave;
  rev.fallanPorValor = porValor;
  return rev;
}

// Las líneas de la lista contra el directorio, a medida que se leen: cada entrada guarda el resumen
// de su línea; las líneas repetidas y las de entradas que no están quedan como errores.
struct CotejoLista {
  const DirectorioZip& dir;
  const IndiceNombres& indice;
  std::size_t indiceLista;
  std::vector<ResumenBinario> resumenes;  // el de la línea de cada entrada
  std::vector<std::uint8_t> lineas;       // cuántas líneas la nombran (2: dos o más)
  ErroresEnOrden repetidas;               // van antes que los de las entradas
  ErroresEnOrden faltantes;               // van al final

  CotejoLista(const DirectorioZip& d, const IndiceNombres& i, std::size_t lista)
      : dir(d), indice(i), indiceLista(lista) {
    if (lista == kNinguna) return;
    resumenes.resize(d.entradas.size());
    lineas.assign(d.entradas.size(), 0);
  }
  void linea(std::string_view nombre, const ResumenBinario& resumen) {
    std::size_t j = indice.buscar(nombre);
    if (j == kNinguna || j == indiceLista) {
      faltantes.agregar(nombre,
                        std::string("está en ") + kNombreListaSumas + " y falta en el archivo");
    } else if (lineas[j] == 0) {
      lineas[j] = 1;
      resumenes[j] = resumen;
    } else {
      lineas[j] = 2;
      repetidas.agregar(kNombreListaSumas, "nombra dos veces a la entrada " + std::string(nombre));
    }
  }
};

// Los tramos que ocupan las entradas que pasaron, en el orden de sus encabezados locales: cada una
// empieza donde termina la anterior, desde el comienzo del archivo hasta el directorio central.
struct Tramos {
  std::vector<std::uint8_t> malo;  // la entrada se encima con otra o deja un hueco antes
  Primeros<std::string> motivos;
  std::uint64_t huecoFinal = 0;  // bytes sin entrada antes del directorio central
};

Tramos revisarTramos(const DirectorioZip& dir, const std::vector<std::uint64_t>& fines) {
  const std::vector<EntradaDirectorio>& e = dir.entradas;
  Tramos t;
  t.malo.assign(e.size(), 0);
  // Un archivo escrito por el escritor ya tiene sus entradas en orden: solo otro se ordena.
  auto antes = [&](std::uint32_t a, std::uint32_t b) {
    return e[a].desplazamiento < e[b].desplazamiento ||
           (e[a].desplazamiento == e[b].desplazamiento && a < b);
  };
  auto enOrden = [](const EntradaDirectorio& a, const EntradaDirectorio& b) {
    return a.desplazamiento < b.desplazamiento;
  };
  std::vector<std::uint32_t> orden;
  if (!std::is_sorted(e.begin(), e.end(), enOrden)) {
    orden.resize(e.size());
    for (std::size_t i = 0; i < e.size(); i++) orden[i] = static_cast<std::uint32_t>(i);
    std::sort(orden.begin(), orden.end(), antes);
  }
  auto enPosicion = [&](std::size_t i) { return orden.empty() ? i : orden[i]; };
  std::uint64_t hasta = 0;       // lo más lejos que llegan las entradas vistas
  std::size_t dueno = kNinguna;  // la que llega ahí
  bool conocido = true;          // se sabe dónde termina la anterior
  for (std::size_t posicion = 0; posicion < e.size(); posicion++) {
    const std::size_t k = enPosicion(posicion);
    if (fines[k] == 0) {  // falló: ya tiene su error y no se sabe dónde termina
      conocido = false;
      continue;
    }
    const std::uint64_t d = e[k].desplazamiento;
    if (d < hasta) {
      t.malo[k] = 1;
      t.motivos.agregar(
          k, "sus datos se enciman con los de la entrada " + std::string(e[dueno].nombre));
    } else if (d > hasta && conocido) {
      t.malo[k] = 1;
      t.motivos.agregar(k, "hay " + std::to_string(d - hasta) +
                               " bytes que no son de ninguna entrada antes de su encabezado local");
    }
    if (fines[k] > hasta) {
      hasta = fines[k];
      dueno = k;
    }
    conocido = true;
  }
  if (conocido && hasta < dir.inicioCentral) t.huecoFinal = dir.inicioCentral - hasta;
  return t;
}

InformeVerificacion verificarAbierto(const ArchivoPosicional& a, const std::string& nombreArchivo,
                                     const std::string& password, int hilos) {
  InformeVerificacion inf;
  auto errorDelArchivo = [&](std::string_view motivo) {
    agregarError(inf, nombreArchivo, motivo);
    return inf;
  };
  Resultado<DirectorioZip> directorio = leerDirectorioZip(a);
  if (!directorio) return errorDelArchivo(directorio.mensaje());
  const DirectorioZip& dir = directorio.valor();
  const std::vector<EntradaDirectorio>& entradas = dir.entradas;
  if (entradas.size() > std::numeric_limits<std::uint32_t>::max())
    return errorDelArchivo("tiene demasiadas entradas para revisarlas");

  // La lista es la entrada "SHA256SUMS.txt" de la raíz.
  std::size_t indiceLista = kNinguna;
  for (std::size_t i = 0; i < entradas.size(); i++)
    if (entradas[i].nombre == kNombreListaSumas) indiceLista = i;
  inf.conLista = indiceLista != kNinguna;

  const IndiceNombres indice(entradas);
  CotejoLista cotejo(dir, indice, indiceLista);
  LectorListaSumas lector([&](std::string_view nombre, const ResumenBinario& resumen) {
    cotejo.linea(nombre, resumen);
  });
  const ReceptorDatos receptor = [&](const std::uint8_t* p, std::size_t n) {
    lector.agregar(std::string_view(reinterpret_cast<const char*>(p), n));
  };
  Revisiones rev = revisarTodas(a, dir, password, hilos, indiceLista, receptor);

  // Con la contraseña equivocada ninguna entrada pasa: un solo error, del archivo. El valor de
  // verificación es de dos bytes y una clave equivocada lo pasa en una de cada 65,536 entradas;
  // entonces falla el código de autenticación de esa entrada, que no es un daño. Alguna tiene que
  // fallar el valor: con la contraseña buena y todas alteradas, cada una falla solo el código.
  if (!entradas.empty() && rev.cuantasFallan == entradas.size() &&
      rev.fallanPorClave == entradas.size() && rev.fallanPorValor > 0) {
    for (const auto& e : entradas)
      if (!esCarpeta(e.nombre) && e.nombre != kNombreListaSumas) inf.entradas++;
    return errorDelArchivo("contraseña incorrecta");
  }

  // La lista va primero: falta, está dañada o nombra dos veces a una entrada.
  bool listaLeida = false;
  if (!inf.conLista) {
    agregarError(inf, kNombreListaSumas,
                 "falta en el archivo: sin la lista no se puede probar que no falte ninguna "
                 "entrada (un archivo exportado antes de la lista no se puede probar)");
  } else if (!rev.lista.motivo.empty()) {
    agregarError(inf, kNombreListaSumas, rev.lista.motivo);
  } else if (Estado e = lector.terminar(); !e) {
    agregarError(inf, kNombreListaSumas, e.mensaje());
  } else {
    listaLeida = true;
    agregarErrores(inf, cotejo.repetidas);
  }

  const Tramos tramos = revisarTramos(dir, rev.fines);
  for (std::size_t i = 0; i < entradas.size(); i++) {
    const EntradaDirectorio& e = entradas[i];
    if (i == indiceLista) continue;
    if (e.nombre == kNombreListaSumas) {
      agregarError(inf, e.nombre, "la lista está repetida en el archivo");
      continue;
    }
    const bool archivo = !esCarpeta(e.nombre);
    if (archivo) inf.entradas++;
    if (indice.buscar(e.nombre) != i) {
      agregarError(inf, e.nombre, "la entrada está repetida en el archivo");
      continue;
    }
    if (rev.fines[i] == 0) {
      const std::string* motivo = rev.fallas.buscar(i);
      agregarError(inf, e.nombre, motivo ? *motivo : "no pasó su revisión");
      continue;
    }
    if (tramos.malo[i]) {
      const std::string* motivo = tramos.motivos.buscar(i);
      agregarError(inf, e.nombre, motivo ? *motivo : "no ocupa su lugar en el archivo");
      continue;
    }
    if (!archivo) continue;
    if (listaLeida) {
      if (cotejo.lineas[i] == 0) {
        agregarError(inf, e.nombre, std::string("no está en ") + kNombreListaSumas);
        continue;
      }
      if (cotejo.resumenes[i] != rev.resumenes[i]) {
        agregarError(inf, e.nombre,
                     std::string("su SHA-256 no coincide con el de ") + kNombreListaSumas);
        continue;
      }
    }
    inf.correctas++;
  }
  if (tramos.huecoFinal > 0)
    agregarError(inf, nombreArchivo,
                 "hay " + std::to_string(tramos.huecoFinal) +
                     " bytes que no son de ninguna entrada antes del directorio central");
  if (listaLeida) agregarErrores(inf, cotejo.faltantes);
  return inf;
}

}  // namespace

InformeVerificacion verificarDescriptor(int fd, const std::string& nombreArchivo,
                                        const std::string& password, int hilos) {
  InformeVerificacion inf;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    agregarError(inf, nombreArchivo, std::string("no se pudo leer: ") + std::strerror(errno));
    return inf;
  }
  if (!S_ISREG(st.st_mode)) {
    agregarError(inf, nombreArchivo, "no es un archivo regular");
    return inf;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const ArchivoPosicional a{fd, static_cast<std::uint64_t>(st.st_size)};
  try {
    return verificarAbierto(a, nombreArchivo, password, hilos);
  } catch (const std::bad_alloc&) {
    agregarError(inf, nombreArchivo, "no hay memoria para revisarlo");
    return inf;
  }
}

InformeVerificacion verificarZip(const std::string& ruta, const std::string& nombreArchivo,
                                 const std::string& password, int hilos) {
  // Un enlace con el nombre del archivo puede llevar a otro archivo válido: no se sigue.
  DescriptorArchivo fd(
      open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.abierto()) {
    InformeVerificacion inf;
    const int err = errno;
    agregarError(
        inf, nombreArchivo,
        conRutaCompleta(err == ENOENT  ? std::string("el archivo no existe")
                        : err == ELOOP ? std::string("es un enlace simbólico, que no se sigue")
                                       : std::string("no se pudo abrir: ") + std::strerror(err),
                        ruta));
    return inf;
  }
  return verificarDescriptor(fd.get(), nombreArchivo, password, hilos);
}

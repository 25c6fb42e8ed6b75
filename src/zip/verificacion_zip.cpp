#include "zip/verificacion_zip.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "util/descriptor_archivo.h"
#include "zip/directorio_zip.h"
#include "zip/lista_sumas.h"
#include "zip/verificacion_entrada.h"

namespace {

// La lista se lee entera en memoria: con este tope caben millones de líneas.
constexpr std::size_t kMaximoLista = 512u * 1024 * 1024;

bool esCarpeta(const std::string& nombre) {
  return !nombre.empty() && nombre.back() == '/';
}

// Revisa todas las entradas en hilos hilos; cada hilo toma la siguiente sin revisar. La lista
// (indiceLista, si hay) deja además su contenido.
std::vector<RevisionEntrada> revisarTodas(const ArchivoPosicional& a, const DirectorioZip& dir,
                                          const std::string& password, int hilos,
                                          std::size_t indiceLista, std::string& lista) {
  // Sized up front so that each thread writes to its own positions without a lock; growing it
  // later would invalidate that.
  std::vector<RevisionEntrada> revisiones(dir.entradas.size());
  std::atomic<std::size_t> siguiente{0};
  auto trabajar = [&] {
    RevisorEntradas revisor(a, dir.inicioCentral, password);
    // fetch_add hands out each index once, so lista is written by a single thread. The increments
    // past the end are harmless and stop the threads.
    for (std::size_t i; (i = siguiente.fetch_add(1)) < dir.entradas.size();) {
      bool esLista = i == indiceLista;
      revisiones[i] = revisor.revisar(dir.entradas[i], esLista ? &lista : nullptr, kMaximoLista);
    }
  };
  // The calling thread works too, hence the minus one. Half the entries caps the extra threads: 8
  // threads and 6 entries give min(7, 3) = 3 extra, and a single entry gives none.
  const std::size_t otros =
      std::min<std::size_t>(hilos > 1 ? hilos - 1 : 0, dir.entradas.size() / 2);
  std::vector<std::thread> hilosExtra;
  for (std::size_t i = 0; i < otros; i++) hilosExtra.emplace_back(trabajar);
  trabajar();
  // The results and lista may be read only after these joins.
  for (auto& h : hilosExtra) h.join();
  return revisiones;
}

}  // namespace

InformeVerificacion verificarZip(const std::string& ruta, const std::string& nombreArchivo,
                                 const std::string& password, int hilos) {
  InformeVerificacion inf;
  auto errorDelArchivo = [&](std::string motivo) {
    inf.errores.push_back({nombreArchivo, std::move(motivo)});
    return inf;
  };
  // Un enlace con el nombre del archivo puede llevar a otro archivo válido: no se sigue.
  DescriptorArchivo fd(
      open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.abierto()) {
    if (errno == ENOENT) return errorDelArchivo("el archivo no existe");
    if (errno == ELOOP) return errorDelArchivo("es un enlace simbólico, que no se sigue");
    return errorDelArchivo(std::string("no se pudo abrir: ") + std::strerror(errno));
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0)
    return errorDelArchivo(std::string("no se pudo leer: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return errorDelArchivo("no es un archivo regular");
  posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const ArchivoPosicional a{fd.get(), static_cast<std::uint64_t>(st.st_size)};

  Resultado<DirectorioZip> directorio = leerDirectorioZip(a);
  if (!directorio) return errorDelArchivo(directorio.mensaje());
  const DirectorioZip& dir = directorio.valor();

  // La lista es la entrada "SHA256SUMS.txt" de la raíz.
  std::size_t indiceLista = dir.entradas.size();
  for (std::size_t i = 0; i < dir.entradas.size(); i++)
    if (dir.entradas[i].nombre == kNombreListaSumas) indiceLista = i;
  inf.conLista = indiceLista < dir.entradas.size();

  std::string textoLista;
  std::vector<RevisionEntrada> rev = revisarTodas(a, dir, password, hilos, indiceLista, textoLista);

  // Con la contraseña equivocada ninguna entrada pasa: un solo error, del archivo. El valor de
  // verificación es de dos bytes y una clave equivocada lo pasa en una de cada 65,536 entradas;
  // entonces falla el código de autenticación de esa entrada, que no es un daño. Alguna tiene que
  // fallar el valor: con la contraseña buena y todas alteradas, cada una falla solo el código.
  auto malas = [](const RevisionEntrada& r) {
    return r.tipo == TipoError::contrasenaIncorrecta || r.tipo == TipoError::autenticacion;
  };
  auto sinValor = [](const RevisionEntrada& r) {
    return r.tipo == TipoError::contrasenaIncorrecta;
  };
  if (!rev.empty() && std::all_of(rev.begin(), rev.end(), malas) &&
      std::any_of(rev.begin(), rev.end(), sinValor)) {
    for (const auto& e : dir.entradas)
      if (!esCarpeta(e.nombre) && e.nombre != kNombreListaSumas) inf.entradas++;
    return errorDelArchivo("contraseña incorrecta");
  }

  // Las líneas de la lista, por nombre.
  std::vector<LineaSuma> lineas;
  std::unordered_map<std::string_view, std::size_t> porNombre;
  bool listaLeida = false;
  if (inf.conLista) {
    const RevisionEntrada& r = rev[indiceLista];
    if (!r.motivo.empty()) {
      inf.errores.push_back({kNombreListaSumas, r.motivo});
    } else if (Resultado<std::vector<LineaSuma>> l = leerListaSumas(textoLista); !l) {
      inf.errores.push_back({kNombreListaSumas, l.mensaje()});
    } else {
      lineas = std::move(l.valor());
      listaLeida = true;
      for (std::size_t i = 0; i < lineas.size(); i++)
        if (!porNombre.emplace(lineas[i].nombre, i).second)
          inf.errores.push_back(
              {kNombreListaSumas, "nombra dos veces a la entrada " + lineas[i].nombre});
    }
  }
  std::string().swap(textoLista);

  std::vector<bool> lineaVista(lineas.size(), false);
  std::unordered_map<std::string_view, std::size_t> vistas;
  for (std::size_t i = 0; i < dir.entradas.size(); i++) {
    const EntradaDirectorio& e = dir.entradas[i];
    if (i == indiceLista) continue;
    if (e.nombre == kNombreListaSumas) {
      inf.errores.push_back({e.nombre, "la lista está repetida en el archivo"});
      continue;
    }
    const bool archivo = !esCarpeta(e.nombre);
    if (archivo) inf.entradas++;
    if (!vistas.emplace(e.nombre, i).second) {
      inf.errores.push_back({e.nombre, "la entrada está repetida en el archivo"});
      continue;
    }
    if (!rev[i].motivo.empty()) {
      inf.errores.push_back({e.nombre, rev[i].motivo});
      continue;
    }
    if (!archivo) continue;
    if (listaLeida) {
      auto it = porNombre.find(e.nombre);
      if (it == porNombre.end()) {
        inf.errores.push_back({e.nombre, std::string("no está en ") + kNombreListaSumas});
        continue;
      }
      lineaVista[it->second] = true;
      if (lineas[it->second].resumen != rev[i].resumen) {
        inf.errores.push_back(
            {e.nombre, std::string("su SHA-256 no coincide con el de ") + kNombreListaSumas});
        continue;
      }
    }
    inf.correctas++;
  }
  for (std::size_t i = 0; i < lineas.size(); i++) {
    if (lineaVista[i] || vistas.count(lineas[i].nombre)) continue;
    inf.errores.push_back(
        {lineas[i].nombre, std::string("está en ") + kNombreListaSumas + " y falta en el archivo"});
  }
  return inf;
}

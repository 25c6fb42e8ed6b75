#include "run/memoria.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "run/estatus.h"
#include "util/descriptor_archivo.h"
#include "util/formato.h"

namespace {

constexpr std::uint64_t kBytesPorMB = 1048576;

std::uint64_t bytesPorPagina() {
  static const std::uint64_t bytes = [] {
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::uint64_t>(n) : 4096;
  }();
  return bytes;
}

// Sube picoRAMBytes a muestra si es mayor, sin perder una muestra mayor de otro hilo.
void registrarPico(std::uint64_t muestra) {
  std::uint64_t previo = picoRAMBytes.load();
  while (muestra > previo && !picoRAMBytes.compare_exchange_weak(previo, muestra)) {
  }
}

}  // namespace

std::optional<std::uint64_t> residenteDeStatm(std::string_view statm, std::uint64_t bytesPagina) {
  std::size_t i = 0;
  // Salta el primer campo (tamaño total) y los blancos que lo siguen.
  while (i < statm.size() && statm[i] >= '0' && statm[i] <= '9') i++;
  if (i == 0 || i >= statm.size() || statm[i] != ' ') return std::nullopt;
  while (i < statm.size() && statm[i] == ' ') i++;
  std::uint64_t paginas = 0;
  std::size_t inicio = i;
  for (; i < statm.size() && statm[i] >= '0' && statm[i] <= '9'; i++) {
    if (paginas > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    paginas = paginas * 10 + static_cast<std::uint64_t>(statm[i] - '0');
  }
  if (i == inicio) return std::nullopt;
  return paginas * bytesPagina;
}

std::uint64_t muestrearRAM() {
  char buf[128];
  ssize_t n;
  {
    DescriptorArchivo fd(open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    if (!fd.abierto()) return 0;
    n = leerHastaLlenar(fd.get(), buf, sizeof buf);
  }
  if (n <= 0) return 0;
  std::uint64_t muestra =
      residenteDeStatm(std::string_view(buf, static_cast<std::size_t>(n)), bytesPorPagina())
          .value_or(0);
  registrarPico(muestra);
  return muestra;
}

std::optional<std::string> excesoDeMemoria(std::uint64_t muestra, std::int64_t limiteMB) {
  if (limiteMB <= 0) return std::nullopt;
  auto limite = static_cast<std::uint64_t>(limiteMB);
  // Un límite de más de 2^64 bytes no se alcanza nunca.
  if (limite > std::numeric_limits<std::uint64_t>::max() / kBytesPorMB) return std::nullopt;
  if (muestra <= limite * kBytesPorMB) return std::nullopt;
  return formatear(
      "exportación cancelada: memoria del proceso (%llu MB) superó el límite de %lld MB",
      static_cast<unsigned long long>(muestra / kBytesPorMB), static_cast<long long>(limiteMB));
}

std::chrono::steady_clock::time_point siguienteMarca(
    std::chrono::steady_clock::time_point programado, std::chrono::steady_clock::time_point ahora) {
  auto siguiente = programado + kPeriodoVigilancia;
  if (siguiente > ahora) return siguiente;
  // Las marcas vencidas durante la revisión no se acumulan: solo la última espera.
  return siguiente + ((ahora - siguiente) / kPeriodoVigilancia) * kPeriodoVigilancia;
}

void vigilarMemoria(std::stop_token alto, std::int64_t limiteMB) {
  std::mutex mu;
  std::condition_variable_any cv;
  auto marca = std::chrono::steady_clock::now() + kPeriodoVigilancia;
  std::unique_lock<std::mutex> candado(mu);
  for (;;) {
    // Espera la marca o el pedido de alto, lo que llegue primero.
    cv.wait_until(candado, alto, marca, [] { return false; });
    if (alto.stop_requested()) return;
    std::optional<std::string> exceso = excesoDeMemoria(muestrearRAM(), limiteMB);
    if (exceso) logFatalSalvoCompletado(*exceso);
    marca = siguienteMarca(marca, std::chrono::steady_clock::now());
  }
}

Resultado<std::jthread> iniciarVigilanteMemoria(std::int64_t limiteMB) {
  try {
    std::jthread hilo(vigilarMemoria, limiteMB);
    // Con nombre se distingue en ps -L y en /proc/<pid>/task; si no se puede, sigue sin él.
    (void)pthread_setname_np(hilo.native_handle(), kNombreHiloVigilante);
    return hilo;
  } catch (const std::system_error& e) {
    return Error{std::string("no se pudo iniciar el vigilante de memoria: ") + e.what()};
  }
}

void devolverMemoriaLibre() {
  (void)malloc_trim(0);
}

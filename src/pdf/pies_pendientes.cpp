/*
 * Treats all the footers as one long byte sequence and finds each by its start and end offsets.
 * Footers gather in an open block, which cerrarBloque compresses when the next one would overflow
 * it. A read takes its bytes from the open block or from the last inflated one. Inflating a block
 * discards its compressed copy, so reading must go forward.
 */
#include "pdf/pies_pendientes.h"

#include <zlib.h>

#include <algorithm>

#include "pdf/serializacion.h"

namespace {

constexpr std::size_t kBloque = 32 * 1024;  // bytes de pies por bloque antes de comprimirlo
constexpr int kNivel = 6;

}  // namespace

Estado PiesPendientes::cerrarBloque() {
  Resultado<std::string> z = comprimirFlate(actual_, kNivel);
  if (!z) return z.error();
  // Must precede the advance of inicioActual_, which still holds this block's start.
  inicioBloque_.push_back(inicioActual_);
  bloques_.push_back(std::move(z).valor());
  bloques_.back().shrink_to_fit();  // comprimirFlate reserva lo que ocuparía sin comprimir
  inicioActual_ += actual_.size();
  actual_.clear();
  return exito();
}

// With 32000 bytes open, a footer of 1000 would pass 32768, so the block closes first. A footer
// larger than kBloque goes whole into an empty block.
Estado PiesPendientes::agregar(std::string_view pie) {
  // Un pie nunca queda partido entre dos bloques.
  if (!pie.empty() && !actual_.empty() && actual_.size() + pie.size() > kBloque)
    if (Estado e = cerrarBloque(); !e) return e;
  actual_.append(pie);
  // An empty footer repeats the previous end, which makes tienePie false.
  fin_.push_back(inicioActual_ + actual_.size());
  return exito();
}

Resultado<std::string_view> PiesPendientes::leer(std::size_t i) {
  const std::uint64_t ini = inicio(i), fin = fin_[i];
  if (fin == ini) return std::string_view();
  if (ini >= inicioActual_) return std::string_view(actual_).substr(ini - inicioActual_, fin - ini);
  // El bloque que contiene ini: el último que empieza en o antes de él.
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(inicioBloque_.begin(), inicioBloque_.end(), ini) -
                               inicioBloque_.begin() - 1);
  // With blocks starting at 0 and 32000, ini 32500 gives k = 1 and offset 500.
  const std::uint64_t base = inicioBloque_[k];
  if (k != bloqueLeido_) {
    const std::uint64_t finBloque =
        k + 1 < inicioBloque_.size() ? inicioBloque_[k + 1] : inicioActual_;
    leido_.assign(static_cast<std::size_t>(finBloque - base), '\0');
    uLongf n = static_cast<uLongf>(leido_.size());
    if (uncompress(reinterpret_cast<Bytef*>(leido_.data()), &n,
                   reinterpret_cast<const Bytef*>(bloques_[k].data()),
                   static_cast<uLong>(bloques_[k].size())) != Z_OK ||
        n != leido_.size())
      return Error{"pdf: no se pudieron inflar los pies de página"};
    bloqueLeido_ = k;
    std::string().swap(bloques_[k]);  // se leen en orden: ya no se necesita
  }
  return std::string_view(leido_).substr(static_cast<std::size_t>(ini - base),
                                         static_cast<std::size_t>(fin - ini));
}

// Swapping with temporaries releases the memory that clear() could retain.
void PiesPendientes::vaciar() {
  std::deque<std::uint64_t>().swap(fin_);
  std::vector<std::string>().swap(bloques_);
  std::vector<std::uint64_t>().swap(inicioBloque_);
  std::string().swap(actual_);
  std::string().swap(leido_);
  inicioActual_ = 0;
  bloqueLeido_ = static_cast<std::size_t>(-1);
}

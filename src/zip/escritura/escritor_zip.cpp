/*
 * Writes one ZIP archive entry by entry on top of contenedor_. Clear data goes through cadena_,
 * which hands its output to the container, while sealed pieces go to the container directly. Both
 * paths meet in completarEntrada, which gathers the authentication code and the digest and closes
 * the entry. Opening an entry or calling cerrar completes the previous one, so terminarEntrada is
 * optional. The first error stays in estado_ and stops later writes.
 */
#include "zip/escritura/escritor_zip.h"

#include <cstring>

#include "zip/formato/formato_zip.h"

// Integer arithmetic: 1,000,000 bytes count as 1,000,000 + 3,906 + 4,096 = 1,008,002 against the
// limit.
bool necesitaZip64(std::uint64_t tamanoOriginal) {
  // Cota holgada del crecimiento de Deflate con datos incompresibles más la sobrecarga de AES.
  return tamanoOriginal + tamanoOriginal / 256 + 4096 >= kMax32;
}

EscritorZip::EscritorZip(int fd, std::string ruta, int hilos, bool viaRapida)
    : contenedor_(fd, std::move(ruta)), hilos_(hilos < 1 ? 1 : hilos), viaRapida_(viaRapida) {}

EscritorZip::~EscritorZip() = default;

// Passing success changes nothing and a second error is dropped, so any result can be routed
// through here.
Estado EscritorZip::fallar(Estado e) {
  if (estado_ && !e) estado_ = e;
  return estado_;
}

Estado EscritorZip::crearEntrada(const std::string& nombre, const std::string& password,
                                 ModoEntrada modo, bool zip64) {
  if (!estado_) return estado_;
  Resultado<MaterialAes> m = nuevoMaterial(password);
  if (!m) return fallar(m.error());
  return crearEntrada(nombre, m.valor(), modo, zip64);
}

Estado EscritorZip::crearEntrada(const std::string& nombre, const MaterialAes& material,
                                 ModoEntrada modo, bool zip64) {
  if (!estado_) return estado_;
  if (cerrado_) return fallar(Error{"zip: escritor cerrado"});
  // Must run before abrirEntrada: it closes the last entry of the container using the digest and
  // code flags that are reset further down.
  if (!completarEntrada()) return estado_;
  if (Estado e = contenedor_.abrirEntrada(nombre, material, zip64); !e) return fallar(e);
  // Una entrada Sellado no pasa por la cadena.
  if (modo == ModoEntrada::Deflate) {
    Estado e = cadena_.iniciar(material,
                               viaRapida_ ? CompresionEntrada::Prueba : CompresionEntrada::Deflate);
    if (!e) return fallar(e);
  }
  abierta_ = true;
  modo_ = modo;
  // Cleared on opening, so a digest or code counts only if it is given after crearEntrada and
  // before the entry is completed.
  hayResumenDado_ = false;
  hayCodigoDado_ = false;
  return exito();
}

Estado EscritorZip::escribir(const void* datos, std::size_t n) {
  if (!estado_) return estado_;
  if (!abierta_) return fallar(Error{"zip: no hay entrada abierta"});
  if (modo_ != ModoEntrada::Deflate) return fallar(Error{"zip: la entrada espera trozos sellados"});
  // The size is counted first, so if it is refused no byte of this piece reaches the chain.
  if (Estado e = contenedor_.sumarOriginal(n); !e) return fallar(e);
  return fallar(cadena_.agregar(static_cast<const std::uint8_t*>(datos), n, contenedor_));
}

Estado EscritorZip::escribir(const TrozoSellado& trozo) {
  if (!estado_) return estado_;
  if (!abierta_) return fallar(Error{"zip: no hay entrada abierta"});
  if (modo_ != ModoEntrada::Sellado)
    return fallar(Error{"zip: la entrada no espera trozos sellados"});
  if (Estado e = contenedor_.sumarOriginal(trozo.original); !e) return fallar(e);
  return fallar(contenedor_.escribirSellados(trozo.datos, trozo.n));
}

void EscritorZip::fijarResumen(const ResumenBinario& resumen) {
  resumenDado_ = resumen;
  hayResumenDado_ = true;
}

void EscritorZip::fijarAutenticacion(const std::uint8_t* codigo) {
  std::memcpy(codigoDado_, codigo, kLargoAutenticacion);
  hayCodigoDado_ = true;
}

Estado EscritorZip::terminarEntrada() {
  if (!estado_) return estado_;
  return completarEntrada();
}

Estado EscritorZip::completarEntrada() {
  if (!abierta_) return estado_;
  abierta_ = false;
  if (!estado_) return estado_;
  const std::string& nombre = contenedor_.nombreEntrada(contenedor_.cuantasEntradas() - 1);
  std::uint8_t codigo[kLargoAutenticacion];
  ResumenBinario resumen{};
  if (modo_ == ModoEntrada::Sellado) {
    // El flujo llegó completo, con su final y ya sellado.
    if (!hayResumenDado_) return fallar(Error{"zip: falta el SHA-256 de " + nombre});
    if (!hayCodigoDado_) return fallar(Error{"zip: falta el código de autenticación de " + nombre});
    std::memcpy(codigo, codigoDado_, sizeof codigo);
  } else if (Estado e = cadena_.terminar(contenedor_, codigo, resumen); !e) {
    return fallar(e);
  }
  // A digest that was handed in wins over the one the chain computed.
  if (hayResumenDado_) resumen = resumenDado_;
  return fallar(contenedor_.cerrarEntrada(codigo, resumen));
}

Estado EscritorZip::cerrar() {
  if (cerrado_) return estado_;
  // Set before the work, so a second call returns the stored result instead of writing the central
  // directory again.
  cerrado_ = true;
  if (!estado_) return estado_;
  if (!completarEntrada()) return estado_;
  return fallar(contenedor_.cerrar());
}

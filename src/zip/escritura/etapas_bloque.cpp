/*
 * Turns one block of a file into its piece of the entry's Deflate stream and then seals it.
 * pasarVentana has to see the blocks in file order, because each one takes its dictionary from the
 * bytes before it. After that a block is either compressed or laid out as encrypted stored blocks,
 * without needing the output of its neighbours. sellarBloque brings the pieces back into order,
 * since one cifrador runs through the whole entry. The result travels in comprimidos, where only
 * the first largoComprimidos bytes count.
 */
#include "zip/escritura/etapas_bloque.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "zip/escritura/prueba_deflate.h"

namespace {

// Pasa n bytes de p por el flujo de compresor con flush al final y agrega la salida a
// b.comprimidos.
Estado desinflarTramo(CompresorDeflate& compresor, const std::uint8_t* p, std::size_t n, int flush,
                      BloqueEntrada& b) {
  z_stream& z = compresor.z();
  z.next_in = const_cast<Bytef*>(p);
  z.avail_in = static_cast<uInt>(n);
  for (;;) {
    // Growing may move the buffer, so next_out is recomputed on each round.
    if (b.largoComprimidos == b.comprimidos.size())
      b.comprimidos.resize(std::max<std::size_t>(b.comprimidos.size() * 2, 4096));
    z.next_out = b.comprimidos.data() + b.largoComprimidos;
    z.avail_out = static_cast<uInt>(b.comprimidos.size() - b.largoComprimidos);
    int r = deflate(&z, flush);
    b.largoComprimidos = b.comprimidos.size() - z.avail_out;
    if (r == Z_STREAM_END) return exito();
    // Z_BUF_ERROR only means that no progress was possible, so the loop goes on with more room.
    if (r != Z_OK && r != Z_BUF_ERROR) return Error{"zip: error de Deflate"};
    // A full output buffer may hide pending flush bytes; only spare room shows that the flush is
    // complete.
    if (flush != Z_FINISH && z.avail_out > 0 && z.avail_in == 0) return exito();
  }
}

// Prepara el compresor para el bloque: flujo nuevo con su diccionario y salida a la medida.
Estado iniciarBloque(CompresorDeflate& compresor, BloqueEntrada& b) {
  z_stream& z = compresor.z();
  // The dictionary must go in after the reset and before the first deflate call, or matches could
  // not reach back into the previous block.
  if (!compresor.reiniciar() ||
      (b.largoDiccionario > 0 &&
       deflateSetDictionary(&z, b.diccionario.data(), static_cast<uInt>(b.largoDiccionario)) !=
           Z_OK))
    return Error{"zip: error de Deflate"};
  std::size_t cota = deflateBound(&z, b.largoLeidos) + 64;
  if (b.comprimidos.size() < cota) b.comprimidos.resize(cota);
  b.largoComprimidos = 0;
  return exito();
}

// Un bloque fijo final vacío cierra el flujo de un archivo cuyo último bloque iba lleno (terminó
// en frontera de byte, sin la marca de final).
void cerrarFlujoTrasBloqueLleno(BloqueEntrada& b) {
  // A block with ultimo set already ended with Z_FINISH, so a second end mark would be wrong.
  if (!b.final || b.ultimo) return;
  if (b.comprimidos.size() < b.largoComprimidos + 2) b.comprimidos.resize(b.largoComprimidos + 2);
  // Lowest bits first: 1 marks the final block, 01 the fixed codes, then seven zeros end it; these
  // 10 bits are padded to two bytes.
  b.comprimidos[b.largoComprimidos++] = 0x03;
  b.comprimidos[b.largoComprimidos++] = 0x00;
}

}  // namespace

void vaciarBloque(BloqueEntrada& b) {
  b.largoLeidos = 0;
  b.inicio = 0;
  b.largoDiccionario = 0;
  b.ultimo = false;
  b.final = false;
  b.tamanoArchivo = kTamanoDesconocido;
  b.largoComprimidos = 0;
}

void pasarVentana(VentanaDeflate& v, BloqueEntrada& b) {
  if (v.largo > 0) {
    // The block takes the old window before the code below moves it forward.
    if (b.diccionario.size() < kVentanaDeflate) b.diccionario.resize(kVentanaDeflate);
    std::memcpy(b.diccionario.data(), v.datos, v.largo);
  }
  b.largoDiccionario = v.largo;
  if (b.ultimo) return;  // no hay bloque siguiente
  if (b.largoLeidos >= kVentanaDeflate) {
    std::memcpy(v.datos, b.leidos.data() + b.largoLeidos - kVentanaDeflate, kVentanaDeflate);
    v.largo = kVentanaDeflate;
  } else {
    // With a full window of 32,768 bytes and 10,000 read, the last 22,768 move to the front and
    // the 10,000 follow. The ranges can overlap, hence memmove.
    std::size_t conservar = std::min(v.largo, kVentanaDeflate - b.largoLeidos);
    std::memmove(v.datos, v.datos + v.largo - conservar, conservar);
    std::memcpy(v.datos + conservar, b.leidos.data(), b.largoLeidos);
    v.largo = conservar + b.largoLeidos;
  }
}

Estado comprimirBloque(CompresorDeflate& compresor, BloqueEntrada& b) {
  Estado e = iniciarBloque(compresor, b);
  if (e)
    e = desinflarTramo(compresor, b.leidos.data(), b.largoLeidos,
                       b.ultimo ? Z_FINISH : Z_SYNC_FLUSH, b);
  if (e) cerrarFlujoTrasBloqueLleno(b);
  return e;
}

// Each path calls decidir exactly once, errors included, so whoever depends on the decision always
// gets one.
Estado probarPrimerBloque(CompresorDeflate& compresor, BloqueEntrada& b,
                          const std::function<void(bool almacenar)>& decidir) {
  if (Estado e = iniciarBloque(compresor, b); !e) {
    decidir(false);
    return e;
  }
  if (b.ultimo && b.largoLeidos <= kMuestraPrueba) {
    // El archivo entero es la muestra: su compresión terminada es la prueba.
    Estado e = desinflarTramo(compresor, b.leidos.data(), b.largoLeidos, Z_FINISH, b);
    decidir(e && convieneAlmacenar(b.largoLeidos, b.largoComprimidos));
    return e;
  }
  const std::size_t muestra = std::min(b.largoLeidos, kMuestraPrueba);
  if (Estado e = desinflarTramo(compresor, b.leidos.data(), muestra, Z_NO_FLUSH, b); !e) {
    decidir(false);
    return e;
  }
  // After Z_NO_FLUSH zlib may still hold output back, so largoComprimidos would undercount the
  // sample.
  Resultado<std::uint64_t> prueba = tamanoAlTerminar(compresor);
  if (!prueba) {
    decidir(false);
    return prueba.error();
  }
  // For a 65,536-byte sample, storing starts at 64,226 compressed bytes. The partial output left
  // in comprimidos is then overwritten by armarYCifrarAlmacenados.
  if (convieneAlmacenar(muestra, prueba.valor())) {
    decidir(true);
    return exito();
  }
  decidir(false);
  // Continues the same stream after the sample, so nothing is compressed twice.
  Estado e = desinflarTramo(compresor, b.leidos.data() + muestra, b.largoLeidos - muestra,
                            b.ultimo ? Z_FINISH : Z_SYNC_FLUSH, b);
  if (e) cerrarFlujoTrasBloqueLleno(b);
  return e;
}

Estado armarYCifrarAlmacenados(ContadorAes& ctr, const MaterialAes& material, BloqueEntrada& b) {
  // The room needed is the distance between the stream positions of this piece and the next one.
  const std::size_t largo = static_cast<std::size_t>(
      inicioTramoAlmacenado(b.inicio + b.largoLeidos) - inicioTramoAlmacenado(b.inicio));
  if (b.comprimidos.size() < largo) b.comprimidos.resize(largo);
  Estado e = ctr.iniciar(material.claveCifrado);
  if (!e) return e;
  Resultado<std::size_t> r = armarTramoAlmacenadoCifrado(
      ctr, b.leidos.data(), b.largoLeidos, b.inicio, b.tamanoArchivo, b.comprimidos.data());
  if (!r) return r.error();
  b.largoComprimidos = r.valor();
  return exito();
}

// Call it once per block, in file order; codigo is written only for the final block.
Estado sellarBloque(CifradorAes& cifrador, BloqueEntrada& b, bool almacenado,
                    std::uint8_t* codigo) {
  // Los bloques almacenados ya van cifrados en su posición; lo comprimido la conoce ahora.
  Estado e = almacenado ? cifrador.agregarCifrados(b.comprimidos.data(), b.largoComprimidos)
                        : cifrador.cifrar(b.comprimidos.data(), b.largoComprimidos);
  if (e && b.final) e = cifrador.autenticacion(codigo);
  return e;
}

// Lee byte a byte los archivos que escribe generarZIP y revisa cada campo fijo del formato.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "ayuda/zip_pruebas.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "zip/cifrado/cifrado_aes.h"
#include "zip/cifrado/contador_aes.h"
#include "zip/generar_zip.h"

namespace {

const std::string kExtraAes(
    "\x01\x99\x07\x00\x02\x00"
    "AE\x03\x08\x00",
    11);

class FormatoZip : public ::testing::TestWithParam<int> {
 protected:
  CarpetaDeTrabajo trabajo;
};

// Revisa los campos fijos de una entrada y devuelve su lista de fallas.
void revisarEntrada(const EntradaLeida& e, std::uint64_t tamanoOriginal) {
  SCOPED_TRACE(e.nombre);
  EXPECT_EQ(e.hechoPor, 20);  // 2.0, MS-DOS (byte alto 0)
  EXPECT_EQ(e.versionNecesaria, 20);
  EXPECT_EQ(e.banderas, 0x0009);  // cifrado + descriptor; bit 11 (UTF-8) limpio
  EXPECT_EQ(e.metodo, 99);
  EXPECT_EQ(e.hora, 0);
  EXPECT_EQ(e.fecha, 0);
  EXPECT_EQ(e.crc, 0u);
  EXPECT_EQ(e.largoComentario, 0);
  EXPECT_EQ(e.disco, 0);
  EXPECT_EQ(e.internos, 0);
  EXPECT_EQ(e.externos, 0u);
  // Tras el campo AES, un nombre que no es ASCII lleva la ruta Unicode
  // (zip_ruta_unicode_hilos_test).
  const std::string extra = kExtraAes + rutaUnicodeEsperada(e.nombre);
  EXPECT_EQ(e.extraCentral, extra);
  EXPECT_EQ(e.original, tamanoOriginal);

  EXPECT_EQ(e.firmaLocal, 0x04034b50u);
  EXPECT_EQ(e.versionLocal, 20);
  EXPECT_EQ(e.banderasLocal, 0x0009);
  EXPECT_EQ(e.metodoLocal, 99);
  EXPECT_EQ(e.horaLocal, 0);
  EXPECT_EQ(e.fechaLocal, 0);
  EXPECT_EQ(e.crcLocal, 0u);
  EXPECT_EQ(e.comprimidoLocal, 0u);
  EXPECT_EQ(e.originalLocal, 0u);
  EXPECT_EQ(e.nombreLocal, e.nombre);
  EXPECT_EQ(e.extraLocal, extra);

  EXPECT_EQ(e.firmaDescriptor, 0x08074b50u);
  EXPECT_EQ(e.crcDescriptor, 0u);
  EXPECT_EQ(e.largoDescriptor, 16u);
  EXPECT_EQ(e.comprimidoDescriptor, e.comprimido);
  EXPECT_EQ(e.originalDescriptor, e.original);
  // sal 16 + verificador 2 + al menos el flujo Deflate vacío (2) + autenticación 10
  EXPECT_GE(e.comprimido, 30u);
}

TEST_P(FormatoZip, CamposFijosOrdenYNombres) {
  // Reportes generales, agenda y carpetas de pacientes de una exportación.
  std::map<std::string, std::string> registros = {
      {"Clinica.pdf", textoRepetido(5000)},
      {"Medicos.pdf", textoRepetido(300)},
      {"Pacientes.pdf", bytesAleatorios(200000, 1)},
      {"Agenda/CitasAgendadas.pdf", "a"},
      {"Agenda/CitasControl.pdf", ""},
      {"Agenda/OtrosEventos.pdf", textoRepetido(70000)},
      {"1002 Ñoño Pérez/1002 - Expediente.pdf", textoRepetido(1000)},
      {"1002 Ñoño Pérez/1002 - Caja.pdf", "caja"},
      {"0999 Ana/0999 - Caja.pdf", bytesAleatorios(300000, 2)},
      {"Z/b", "b"},
      {"Z.pdf", "z"},
      {"a/x", "x"},
  };
  for (auto& [rel, contenido] : registros) crearArchivo("exportaciones/db/" + rel, contenido);
  std::filesystem::create_directories("exportaciones/db/vacia/mas");
  crearArchivo("cliente/Fotos con espacio/ñ.jpg", bytesAleatorios(1000, 3));
  crearArchivo("cliente/A.txt", "A");

  Estado e =
      generarZIP(archivoDeExportacion("db"),
                 carpetasDelArchivo("db", "exportaciones/db", "cliente"), "secreto", GetParam());
  ASSERT_TRUE(e) << e.mensaje();
  ArchivoLeido a = leerZip("exportaciones/db.zip");
  ASSERT_EQ(a.error, "");

  // Orden de bytes: dígitos < mayúsculas < minúsculas < bytes UTF-8; carpetas y archivos mezclados.
  std::vector<std::string> esperado = {
      "db_Registros/0999 Ana/0999 - Caja.pdf",
      "db_Registros/1002 Ñoño Pérez/1002 - Caja.pdf",
      "db_Registros/1002 Ñoño Pérez/1002 - Expediente.pdf",
      "db_Registros/Agenda/CitasAgendadas.pdf",
      "db_Registros/Agenda/CitasControl.pdf",
      "db_Registros/Agenda/OtrosEventos.pdf",
      "db_Registros/Clinica.pdf",
      "db_Registros/Medicos.pdf",
      "db_Registros/Pacientes.pdf",
      "db_Registros/Z/b",
      "db_Registros/Z.pdf",
      "db_Registros/a/x",
      "db_Archivos/A.txt",
      "db_Archivos/Fotos con espacio/ñ.jpg",
      "SHA256SUMS.txt",
  };
  std::vector<std::string> nombres;
  for (const auto& ent : a.entradas) nombres.push_back(ent.nombre);
  EXPECT_EQ(nombres, esperado);
  // Los nombres son los bytes UTF-8 tal cual.
  EXPECT_EQ(nombres[1], "db_Registros/1002 \xC3\x91o\xC3\xB1o P\xC3\xA9rez/1002 - Caja.pdf");

  std::uint64_t esperadoDesplazamiento = 0;
  // La lista: 64 dígitos, dos blancos, el nombre y el fin de línea por cada otra entrada.
  std::uint64_t largoLista = 0;
  for (std::size_t i = 0; i + 1 < esperado.size(); i++)
    largoLista += 64 + 2 + esperado[i].size() + 1;
  for (const auto& ent : a.entradas) {
    std::string ruta = ent.nombre.rfind("db_Registros/", 0) == 0
                           ? "exportaciones/db/" + ent.nombre.substr(13)
                           : "cliente/" + ent.nombre.substr(12);
    revisarEntrada(ent,
                   ent.nombre == "SHA256SUMS.txt" ? largoLista : std::filesystem::file_size(ruta));
    // Entradas contiguas: encabezado, datos, descriptor, y la siguiente.
    EXPECT_EQ(ent.desplazamiento, esperadoDesplazamiento) << ent.nombre;
    esperadoDesplazamiento = ent.finDescriptor;
  }
  // Una entrada vacía: sal, verificador, el flujo Deflate vacío (2 bytes) y la autenticación.
  EXPECT_EQ(a.entradas[4].original, 0u);
  EXPECT_EQ(a.entradas[4].comprimido, 16u + 2 + 2 + 10);
  // Datos incompresibles: un poco más que el original.
  EXPECT_GT(a.entradas[8].comprimido, 200000u);
  EXPECT_LT(a.entradas[8].comprimido, 200000u + 200);
  // Directorio central justo después de la última entrada, registro final de 22 bytes.
  EXPECT_FALSE(a.zip64);
  EXPECT_EQ(a.inicioCentral32, esperadoDesplazamiento);
  EXPECT_EQ(a.cuentaDisco, esperado.size());
  EXPECT_EQ(a.cuentaTotal, esperado.size());
  EXPECT_EQ(a.largoComentario, 0);
  EXPECT_EQ(a.inicioCentral32 + a.tamanoCentral32 + 22, a.tamanoArchivo);
}

TEST_P(FormatoZip, SinArchivosSoloLaListaVacia) {
  std::filesystem::create_directories("exportaciones/db/vacia/otra");
  Estado e = generarZIP(archivoDeExportacion("db"),
                        carpetasDelArchivo("db", "exportaciones/db", ""), "secreto", GetParam());
  ASSERT_TRUE(e) << e.mensaje();
  ArchivoLeido a = leerZip("exportaciones/db.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), 1u);
  EXPECT_EQ(a.entradas[0].nombre, "SHA256SUMS.txt");
  revisarEntrada(a.entradas[0], 0);
  EXPECT_EQ(a.inicioCentral32, a.entradas[0].finDescriptor);
  EXPECT_EQ(a.inicioCentral32 + a.tamanoCentral32 + 22, a.tamanoArchivo);
}

TEST_P(FormatoZip, PermisosDelArchivo) {
  std::filesystem::create_directories("exportaciones/db");
  crearArchivo("exportaciones/db/a", "a");
  mode_t previa = umask(0);
  Estado e = generarZIP(archivoDeExportacion("db"),
                        carpetasDelArchivo("db", "exportaciones/db", ""), "secreto", GetParam());
  umask(previa);
  ASSERT_TRUE(e) << e.mensaje();
  struct stat st;
  ASSERT_EQ(stat("exportaciones/db.zip", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_P(FormatoZip, UnaSalNuevaPorEntrada) {
  for (int i = 0; i < 5; i++) crearArchivo("exportaciones/db/" + std::to_string(i), "igual");
  ASSERT_TRUE(generarZIP(archivoDeExportacion("db"),
                         carpetasDelArchivo("db", "exportaciones/db", ""), "secreto", GetParam()));
  ArchivoLeido a = leerZip("exportaciones/db.zip");
  ASSERT_EQ(a.error, "");
  std::string datos = leerArchivo("exportaciones/db.zip");
  std::set<std::string> sales;
  for (const auto& ent : a.entradas) sales.insert(datos.substr(ent.inicioDatos, 16));
  EXPECT_EQ(sales.size(), 6u);  // los cinco archivos y la lista
}

// Sin pedido, un hilo por núcleo hasta el tope; lo pedido, sin pasar del tope.
TEST(HilosZip, UnoPorNucleoHastaElTopeYLosPedidosSinPasarlo) {
  const unsigned nucleos = std::thread::hardware_concurrency();
  const int porOmision = hilosZipPorOmision();
  EXPECT_EQ(porOmision, nucleos == 0 ? 1 : std::min(static_cast<int>(nucleos), kMaxHilosZip));
  const std::pair<int, int> casos[] = {{0, porOmision}, {-3, porOmision}, {1, 1}, {5, 5},
                                       {8, 8},          {9, 8},           {64, 8}};
  for (const auto& [pedidos, esperados] : casos) EXPECT_EQ(hilosZip(pedidos), esperados) << pedidos;
}

INSTANTIATE_TEST_SUITE_P(Hilos, FormatoZip, ::testing::Values(1, 2, 8),
                         [](const auto& info) { return "hilos" + std::to_string(info.param); });

// La derivación de claves propia da lo mismo que PKCS5_PBKDF2_HMAC de OpenSSL.
TEST(CifradoAes, DerivacionComoOpenSSL) {
  const std::vector<std::string> passwords = {"",
                                              "secreto",
                                              "contraseña con ñ",
                                              std::string(64, 'x'),
                                              std::string(65, 'y'),
                                              std::string(200, 'z')};
  for (const auto& pw : passwords) {
    MaterialAes m;
    for (std::size_t i = 0; i < kLargoSal; i++)
      m.sal[i] = static_cast<std::uint8_t>(i * 7 + pw.size());
    ASSERT_TRUE(derivarClaves(pw, m));
    unsigned char ref[66];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(pw.data(), static_cast<int>(pw.size()), m.sal, kLargoSal, 1000,
                                EVP_sha1(), 66, ref),
              1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.claveCifrado), 32),
              std::string(reinterpret_cast<char*>(ref), 32))
        << pw;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.claveAutenticacion), 32),
              std::string(reinterpret_cast<char*>(ref + 32), 32))
        << pw;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.verificador), 2),
              std::string(reinterpret_cast<char*>(ref + 64), 2))
        << pw;
  }
}

// El modo contador de WinZip: bloque i cifrado con AES-256 del contador i (little-endian, desde 1).
TEST(CifradoAes, ContadorLittleEndianYAutenticacion) {
  MaterialAes m;
  for (int i = 0; i < 32; i++) m.claveCifrado[i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 32; i++) m.claveAutenticacion[i] = static_cast<std::uint8_t>(100 + i);
  std::string claro = bytesAleatorios(70000, 9);

  // Referencia: cada bloque por separado.
  std::string ref = claro;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, m.claveCifrado, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (std::size_t b = 0; b * 16 < ref.size(); b++) {
    unsigned char contador[16] = {}, flujo[16];
    std::uint64_t c = b + 1;
    for (int k = 0; k < 8; k++) contador[k] = static_cast<unsigned char>(c >> (8 * k));
    int largo = 0;
    EVP_EncryptUpdate(ctx, flujo, &largo, contador, 16);
    for (std::size_t k = 0; k < 16 && b * 16 + k < ref.size(); k++)
      ref[b * 16 + k] ^= static_cast<char>(flujo[k]);
  }
  EVP_CIPHER_CTX_free(ctx);
  unsigned char macRef[20];
  unsigned int largoMac = 0;
  HMAC(EVP_sha1(), m.claveAutenticacion, 32, reinterpret_cast<const unsigned char*>(ref.data()),
       ref.size(), macRef, &largoMac);

  // El cifrador, en trozos de tamaños variados.
  CifradorAes c;
  ASSERT_TRUE(c.iniciar(m));
  std::string datos = claro;
  std::mt19937 gen(5);
  for (std::size_t p = 0; p < datos.size();) {
    std::size_t n = std::min<std::size_t>(datos.size() - p, gen() % 5000);
    ASSERT_TRUE(c.cifrar(reinterpret_cast<std::uint8_t*>(datos.data() + p), n));
    p += n;
  }
  std::uint8_t mac[10];
  ASSERT_TRUE(c.autenticacion(mac));
  EXPECT_EQ(datos, ref);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), 10),
            std::string(reinterpret_cast<char*>(macRef), 10));
}

// El contador desde cualquier posición (el de los hilos de trabajo) da los mismos bytes que el
// cifrador en orden, en trozos cifrados fuera de orden; y la autenticación de lo cifrado fuera
// (agregarCifrados) es la misma que la del cifrador en orden.
TEST(CifradoAes, ContadorDesdeCualquierPosicionIgualAlDeOrden) {
  MaterialAes m;
  for (int i = 0; i < 32; i++) m.claveCifrado[i] = static_cast<std::uint8_t>(3 * i + 1);
  for (int i = 0; i < 32; i++) m.claveAutenticacion[i] = static_cast<std::uint8_t>(200 - i);
  const std::string claro = bytesAleatorios(300000, 12);
  std::string enOrden = claro;
  CifradorAes c;
  ASSERT_TRUE(c.iniciar(m));
  ASSERT_TRUE(c.cifrar(reinterpret_cast<std::uint8_t*>(enOrden.data()), enOrden.size()));
  std::uint8_t macEnOrden[10];
  ASSERT_TRUE(c.autenticacion(macEnOrden));

  // Cortes en medio de un bloque de 16 bytes, en su frontera, y alrededor de los 4 KiB que el
  // contador cifra por llamada; el resto en trozos al azar.
  std::vector<std::size_t> cortes = {0, 1, 15, 16, 17, 4095, 4096, 4097, 4111, 65540, 65545};
  std::mt19937 gen(13);
  while (cortes.back() < claro.size()) cortes.push_back(cortes.back() + 1 + gen() % 20000);
  cortes.back() = claro.size();
  std::vector<std::size_t> orden(cortes.size() - 1);
  for (std::size_t i = 0; i < orden.size(); i++) orden[i] = i;
  std::shuffle(orden.begin(), orden.end(), gen);

  std::string fueraDeOrden = claro;
  ContadorAes ctr;
  ASSERT_TRUE(ctr.iniciar(m.claveCifrado));
  for (std::size_t i : orden) {
    ASSERT_TRUE(ctr.cifrar(cortes[i], reinterpret_cast<std::uint8_t*>(&fueraDeOrden[cortes[i]]),
                           cortes[i + 1] - cortes[i]));
  }
  EXPECT_TRUE(fueraDeOrden == enOrden);

  // Encabezados cifrados en orden entre datos ya cifrados: la forma de los bloques almacenados.
  std::string mezcla = claro;
  std::memcpy(mezcla.data() + 5, fueraDeOrden.data() + 5, mezcla.size() - 5);
  CifradorAes d;
  ASSERT_TRUE(d.iniciar(m));
  ASSERT_TRUE(d.cifrar(reinterpret_cast<std::uint8_t*>(mezcla.data()), 5));
  ASSERT_TRUE(
      d.agregarCifrados(reinterpret_cast<std::uint8_t*>(mezcla.data() + 5), mezcla.size() - 5));
  std::uint8_t mac[10];
  ASSERT_TRUE(d.autenticacion(mac));
  EXPECT_TRUE(mezcla == enOrden);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), 10),
            std::string(reinterpret_cast<char*>(macEnOrden), 10));
}

}  // namespace

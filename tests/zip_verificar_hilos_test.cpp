// Acción verificar: un archivo bueno pasa; cada daño hecho por la prueba a partir de él (un byte
// cambiado en una entrada almacenada o desinflada, una entrada quitada, agregada o cambiada por
// otra auténtica, el archivo cortado, la contraseña equivocada, la lista renombrada, un campo de
// un encabezado, bytes ajenos entre las entradas, el registro final ZIP64) da estado 1 y nombra lo
// dañado; también lo que escribe a propósito quien tiene la contraseña (nombres que salen de la
// carpeta, entradas encimadas). Nunca falla ni lee fuera del archivo, cortado en cualquier punto o
// con cualquier byte cambiado, ni reserva memoria por lo que dice un registro final mentiroso.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "acciones/verificar.h"
#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/lector_zip.h"
#include "ayuda/zip_cirugia.h"
#include "ayuda/zip_sellada.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "run/candado_exportacion.h"
#include "zip/escritura/escritor_zip.h"
#include "zip/formato/lista_sumas.h"
#include "zip/generar_zip.h"
#include "zip/lectura/verificacion_zip.h"

namespace fs = std::filesystem;

namespace {

const std::string kClave = "contraseña ñ";
const std::string kAlmacenada = "db_Registros/1002 Ñoño Pérez/foto.jpg";
const std::string kDesinflada = "db_Registros/Clinica.pdf";
const std::string kVacia = "db_Registros/Agenda/vacía.pdf";
const std::string kCliente = "db_Archivos/radiografía.png";

// Un archivo bueno de cinco entradas y su lista, y otro con la misma contraseña del que se toman
// entradas auténticas para injertar.
class Verificar : public ::testing::Test {
 protected:
  void SetUp() override {
    crearArchivo("exportaciones/db/1002 Ñoño Pérez/foto.jpg", bytesAleatorios(300000, 1));
    crearArchivo("exportaciones/db/Clinica.pdf", textoRepetido(200000));
    crearArchivo("exportaciones/db/Agenda/vacía.pdf", "");
    crearArchivo("exportaciones/db/Medicos.pdf", textoRepetido(3000));
    crearArchivo("cliente/radiografía.png", bytesAleatorios(70000, 2));
    ASSERT_TRUE(generarZIP(archivoDeExportacion("db"),
                           carpetasDelArchivo("db", "exportaciones/db", "cliente"), kClave, 2));
    fs::rename("exportaciones/db.zip", "bueno.zip");
    // El otro: una entrada que no está en la lista y otra con el nombre de una que sí está.
    crearArchivo("otra/Clinica.pdf", textoRepetido(100000) + "otro");
    crearArchivo("otra/Nueva.pdf", textoRepetido(5000));
    ASSERT_TRUE(
        generarZIP(archivoDeExportacion("db"), carpetasDelArchivo("db", "otra", ""), kClave, 1));
    fs::rename("exportaciones/db.zip", "otro.zip");
    bueno = leerArchivo("bueno.zip");
    leido = leerZip("bueno.zip");
    ASSERT_EQ(leido.error, "");
    ASSERT_EQ(leido.entradas.size(), 6u);
  }

  std::size_t indice(const std::string& nombre) const {
    for (std::size_t i = 0; i < leido.entradas.size(); i++)
      if (leido.entradas[i].nombre == nombre) return i;
    ADD_FAILURE() << "no está " << nombre;
    return 0;
  }
  // Un byte cambiado a la mitad de lo que sigue a inicio (los datos o el encabezado).
  std::string conByteCambiado(std::uint64_t pos) const {
    std::string s = bueno;
    s[pos] = static_cast<char>(s[pos] ^ 0x40);
    return s;
  }
  std::uint64_t mitadDeDatos(const std::string& nombre) const {
    const EntradaLeida& e = leido.entradas[indice(nombre)];
    return e.inicioDatos + e.comprimido / 2;
  }

  SalidaProceso verificar(const std::string& bytes, const std::string& clave = kClave) {
    escribirArchivo("exportaciones/db.zip", bytes);
    return ejecutarExportador({"-accion", "verificar", "-db", "db", "-password", clave}, ".");
  }

  CarpetaDeTrabajo trabajo;
  std::string bueno;
  ArchivoLeido leido;
};

struct ErrorEsperado {
  std::string entrada;
  std::string motivo;  // el comienzo del motivo
};

// Revisa el informe impreso: estado 1, JSON válido, inválido y con exactamente estos errores.
void esperarErrores(const SalidaProceso& r, const std::vector<ErrorEsperado>& esperados,
                    const std::string& caso) {
  EXPECT_EQ(r.codigo, 1) << caso << r.salida << r.error;
  EXPECT_EQ(r.error, "") << caso;
  nlohmann::json j = nlohmann::json::parse(r.salida, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << caso << r.salida;
  EXPECT_EQ(j["valido"], false) << caso;
  ASSERT_TRUE(j["errores"].is_array()) << caso << r.salida;
  ASSERT_EQ(j["errores"].size(), esperados.size()) << caso << r.salida;
  for (std::size_t i = 0; i < esperados.size(); i++) {
    EXPECT_EQ(j["errores"][i]["entrada"], esperados[i].entrada) << caso << r.salida;
    std::string motivo = j["errores"][i]["motivo"];
    EXPECT_EQ(motivo.rfind(esperados[i].motivo, 0), 0u) << caso << r.salida;
  }
}

// Los errores de un informe, uno por línea, para los mensajes de las pruebas.
std::string listar(const InformeVerificacion& inf) {
  std::string s = "\n";
  for (const ErrorEntrada& e : inf.errores) s += "  " + e.entrada + ": " + e.motivo + "\n";
  return s;
}

// Revisa bytes en proceso, con dos hilos: inválido y con exactamente estos errores.
void esperarInforme(const std::string& bytes, const std::vector<ErrorEsperado>& esperados,
                    const std::string& caso, const std::string& clave = kClave) {
  escribirArchivo("caso.zip", bytes);
  InformeVerificacion inf = verificarZip("caso.zip", "db.zip", clave, 2);
  EXPECT_FALSE(inf.valido()) << caso;
  EXPECT_EQ(inf.totalErrores, esperados.size()) << caso << listar(inf);
  ASSERT_EQ(inf.errores.size(), esperados.size()) << caso << listar(inf);
  for (std::size_t i = 0; i < esperados.size(); i++) {
    EXPECT_EQ(inf.errores[i].entrada, esperados[i].entrada) << caso << listar(inf);
    EXPECT_EQ(inf.errores[i].motivo.rfind(esperados[i].motivo, 0), 0u) << caso << listar(inf);
  }
}

// Revisa bytes en proceso: válido.
void esperarValido(const std::string& bytes, const std::string& caso) {
  escribirArchivo("caso.zip", bytes);
  InformeVerificacion inf = verificarZip("caso.zip", "db.zip", kClave, 2);
  EXPECT_TRUE(inf.valido()) << caso << listar(inf);
}

}  // namespace

TEST_F(Verificar, ArchivoBuenoEsValidoConSuInforme) {
  SalidaProceso r = verificar(bueno);
  EXPECT_EQ(r.codigo, 0) << r.salida << r.error;
  EXPECT_EQ(
      r.salida,
      "{\n\t\"db\": \"db\",\n\t\"entradas\": 5,\n\t\"correctas\": 5,\n\t\"valido\": true\n}\n");
  EXPECT_EQ(r.error, "");
}

TEST_F(Verificar, CadaDanoDaEstado1YNombraLaEntrada) {
  const std::string kAutenticacion = "el código de autenticación no coincide";
  const std::string kFaltaEnLista = "no está en SHA256SUMS.txt";
  const EntradaLeida& almacenada = leido.entradas[indice(kAlmacenada)];
  const EntradaLeida& desinflada = leido.entradas[indice(kDesinflada)];
  struct Caso {
    std::string nombre;
    std::function<std::string()> danar;
    std::string clave;
    std::vector<ErrorEsperado> errores;
  } casos[] = {
      {"byte en entrada almacenada",
       [&] { return conByteCambiado(mitadDeDatos(kAlmacenada)); },
       kClave,
       {{kAlmacenada, kAutenticacion}}},
      {"byte en entrada desinflada",
       [&] { return conByteCambiado(mitadDeDatos(kDesinflada)); },
       kClave,
       {{kDesinflada, kAutenticacion}}},
      {"byte en el código de autenticación",
       [&] { return conByteCambiado(almacenada.inicioDatos + almacenada.comprimido - 1); },
       kClave,
       {{kAlmacenada, kAutenticacion}}},
      {"byte en la sal",
       [&] { return conByteCambiado(desinflada.inicioDatos + 3); },
       kClave,
       {{kDesinflada, "el valor de verificación de la contraseña no coincide"}}},
      {"byte en el nombre del encabezado local",
       [&] { return conByteCambiado(desinflada.desplazamiento + 30 + 3); },
       kClave,
       {{kDesinflada, "el encabezado local no coincide con el directorio central"}}},
      {"byte en el descriptor de datos",
       [&] { return conByteCambiado(almacenada.finDescriptor - 5); },
       kClave,
       {{kAlmacenada, "el descriptor de datos no coincide"}}},
      {"byte en la lista",
       [&] { return conByteCambiado(mitadDeDatos("SHA256SUMS.txt")); },
       kClave,
       {{"SHA256SUMS.txt", kAutenticacion}}},
      {"entrada quitada",
       [&] { return quitarEntrada("bueno.zip", indice(kCliente)); },
       kClave,
       {{kCliente, "está en SHA256SUMS.txt y falta en el archivo"}}},
      {"entrada vacía quitada",
       [&] { return quitarEntrada("bueno.zip", indice(kVacia)); },
       kClave,
       {{kVacia, "está en SHA256SUMS.txt y falta en el archivo"}}},
      {"entrada auténtica agregada",
       [&] { return injertarEntrada("bueno.zip", "otro.zip", 1); },
       kClave,
       {{"db_Registros/Nueva.pdf", kFaltaEnLista}}},
      {"entrada cambiada por otra auténtica del mismo nombre",
       [&] {
         escribirArchivo("sin.zip", quitarEntrada("bueno.zip", indice(kDesinflada)));
         return injertarEntrada("sin.zip", "otro.zip", 0);
       },
       kClave,
       {{kDesinflada, "su SHA-256 no coincide con el de SHA256SUMS.txt"}}},
      {"archivo cortado a la mitad",
       [&] { return bueno.substr(0, bueno.size() / 2); },
       kClave,
       {{"db.zip", "el archivo está cortado o no es un ZIP"}}},
      {"archivo sin su último byte",
       [&] { return bueno.substr(0, bueno.size() - 1); },
       kClave,
       {{"db.zip", "el archivo está cortado o no es un ZIP"}}},
      {"contraseña equivocada",
       [&] { return bueno; },
       "otra clave",
       {{"db.zip", "contraseña incorrecta"}}},
      {"archivo vacío",
       [&] { return std::string(); },
       kClave,
       {{"db.zip", "el archivo está cortado o no es un ZIP"}}},
  };
  for (const auto& c : casos) esperarErrores(verificar(c.danar(), c.clave), c.errores, c.nombre);
}

// Una contraseña equivocada pasa el valor de verificación (dos bytes) de una entrada en una de cada
// 65,536: se fuerza ese choque escribiendo en una entrada el valor que la clave equivocada deriva
// de su sal (PBKDF2 de OpenSSL). Si ninguna entrada pasa y cada falla es de contraseña o de
// autenticación, la contraseña es la equivocada; otra falla cualquiera se informa entrada por
// entrada.
TEST_F(Verificar, ContrasenaEquivocadaQuePasaElValorDeUnaEntradaSigueSiendoIncorrecta) {
  const std::string kOtra = "otra clave";
  const std::string kVerificador = "el valor de verificación de la contraseña no coincide";
  // bueno con el valor de verificación de kOtra en la entrada desinflada.
  auto conChoque = [&](std::string bytes) {
    const EntradaLeida& e = leido.entradas[indice(kDesinflada)];
    unsigned char claves[66];
    EXPECT_EQ(
        PKCS5_PBKDF2_HMAC(kOtra.data(), static_cast<int>(kOtra.size()),
                          reinterpret_cast<const unsigned char*>(bytes.data() + e.inicioDatos), 16,
                          1000, EVP_sha1(), sizeof claves, claves),
        1);
    bytes[e.inicioDatos + 16] = static_cast<char>(claves[64]);
    bytes[e.inicioDatos + 17] = static_cast<char>(claves[65]);
    return bytes;
  };
  // La lista y luego las entradas en el orden del archivo, con el motivo que da kOtra en cada una
  // salvo en unas.
  auto porEntrada = [&](const std::map<std::string, std::string>& motivos) {
    std::vector<ErrorEsperado> r = {{"SHA256SUMS.txt", kVerificador}};
    for (const EntradaLeida& e : leido.entradas) {
      if (e.nombre == "SHA256SUMS.txt") continue;
      auto it = motivos.find(e.nombre);
      r.push_back({e.nombre, it == motivos.end() ? kVerificador : it->second});
    }
    return r;
  };
  const EntradaLeida& almacenada = leido.entradas[indice(kAlmacenada)];
  struct Caso {
    std::string nombre;
    std::string bytes;
    std::vector<ErrorEsperado> errores;
  } casos[] = {
      {"choque en una entrada", conChoque(bueno), {{"db.zip", "contraseña incorrecta"}}},
      {"choque y un encabezado local dañado",
       [&] {
         std::string b = conChoque(bueno);
         b[almacenada.desplazamiento + 30 + 3] ^= 0x40;
         return b;
       }(),
       porEntrada({{kDesinflada, "el código de autenticación no coincide"},
                   {kAlmacenada, "el encabezado local no coincide con el directorio central"}})},
  };
  for (const Caso& c : casos) esperarErrores(verificar(c.bytes, kOtra), c.errores, c.nombre);

  // Con la contraseña buena y el código de autenticación alterado en todas las entradas, ninguna
  // falla el valor de verificación: es un daño de cada entrada, no la contraseña.
  std::string todasAlteradas = bueno;
  const std::string kCodigo = "el código de autenticación no coincide";
  std::vector<ErrorEsperado> cadaUna = {{"SHA256SUMS.txt", kCodigo}};  // la lista va primero
  for (const EntradaLeida& e : leido.entradas) {
    todasAlteradas[e.inicioDatos + e.comprimido - 1] ^= 0x40;
    if (e.nombre != "SHA256SUMS.txt") cadaUna.push_back({e.nombre, kCodigo});
  }
  esperarErrores(verificar(todasAlteradas), cadaUna, "todas alteradas con la contraseña buena");
}

// Un enlace con el nombre del archivo no se sigue, aunque lleve al archivo válido de otra base.
TEST_F(Verificar, EnlaceConElNombreDelArchivoNoSeSigue) {
  escribirArchivo("exportaciones/otra.zip", bueno);
  fs::create_directory("exportaciones/carpeta");
  for (const char* destino : {"otra.zip", "no_existe.zip", "carpeta"}) {
    fs::remove("exportaciones/db.zip");
    fs::create_symlink(destino, "exportaciones/db.zip");
    SalidaProceso r =
        ejecutarExportador({"-accion", "verificar", "-db", "db", "-password", kClave}, ".");
    esperarErrores(r, {{"db.zip", "es un enlace simbólico, que no se sigue"}}, destino);
  }
  // El de la otra base sigue siendo válido con su nombre.
  SalidaProceso otra =
      ejecutarExportador({"-accion", "verificar", "-db", "otra", "-password", kClave}, ".");
  EXPECT_EQ(otra.codigo, 0) << otra.salida;
}

// Un archivo con un error por entrada imprime los primeros kMaximoErroresImpresos y los cuenta a
// todos en "total_errores".
TEST(VerificarMuchosErrores, ImprimeLosPrimerosErroresYCuentaTodos) {
  for (std::size_t n : {std::size_t{3}, kMaximoErroresImpresos, kMaximoErroresImpresos + 1}) {
    CarpetaDeTrabajo trabajo;
    for (std::size_t i = 0; i < n; ++i)
      crearArchivo("exportaciones/db/" + std::to_string(1000 + i) + ".pdf", textoRepetido(500));
    ASSERT_TRUE(generarZIP(archivoDeExportacion("db"),
                           carpetasDelArchivo("db", "exportaciones/db", ""), kClave, 2));
    // Un byte cambiado en los datos de cada entrada menos la lista.
    ArchivoLeido l = leerZip(archivoDeExportacion("db"));
    ASSERT_EQ(l.error, "");
    std::string bytes = leerArchivo(archivoDeExportacion("db"));
    std::vector<std::string> danadas;
    for (const EntradaLeida& e : l.entradas) {
      if (e.nombre == "SHA256SUMS.txt") continue;
      bytes[e.inicioDatos + e.comprimido / 2] ^= 0x40;
      danadas.push_back(e.nombre);
    }
    ASSERT_EQ(danadas.size(), n);
    escribirArchivo(archivoDeExportacion("db"), bytes);
    SalidaProceso r =
        ejecutarExportador({"-accion", "verificar", "-db", "db", "-password", kClave}, ".");
    EXPECT_EQ(r.codigo, 1) << n;
    nlohmann::json j = nlohmann::json::parse(r.salida);
    EXPECT_EQ(j["entradas"], n);
    EXPECT_EQ(j["correctas"], 0);
    EXPECT_EQ(j["total_errores"], n);
    ASSERT_EQ(j["errores"].size(), std::min(n, kMaximoErroresImpresos)) << n;
    for (std::size_t i = 0; i < j["errores"].size(); ++i) {
      EXPECT_EQ(j["errores"][i]["entrada"], danadas[i]) << n;
      EXPECT_EQ(j["errores"][i]["motivo"],
                "el código de autenticación no coincide: los datos cifrados se alteraron");
    }
  }
}

TEST_F(Verificar, ArchivoFaltanteDaEstado1) {
  SalidaProceso r =
      ejecutarExportador({"-accion", "verificar", "-db", "db", "-password", kClave}, ".");
  esperarErrores(r, {{"db.zip", "el archivo no existe"}}, "faltante");
}

// Sin la lista nada prueba que no falte una entrada: el archivo no es válido, aunque cada entrada
// se revise por sí sola y pase.
TEST_F(Verificar, ArchivoSinListaNoEsValidoYSeRevisaEntradaPorEntrada) {
  const std::string kFaltaLista = "falta en el archivo: sin la lista no se puede probar";
  const std::string sinLista = quitarEntrada("bueno.zip", indice("SHA256SUMS.txt"));
  SalidaProceso r = verificar(sinLista);
  esperarErrores(r, {{"SHA256SUMS.txt", kFaltaLista}}, "sin lista");
  nlohmann::json j = nlohmann::json::parse(r.salida);
  EXPECT_EQ(j["entradas"], 5);
  EXPECT_EQ(j["correctas"], 5);
  EXPECT_EQ(j["total_errores"], 1);
  EXPECT_NE(j["aviso"].get<std::string>().find("no trae SHA256SUMS.txt"), std::string::npos);

  // Sin lista, una entrada dañada sigue saliendo.
  escribirArchivo("sin.zip", sinLista);
  ArchivoLeido l = leerZip("sin.zip");
  std::string danado = sinLista;
  danado[l.entradas[0].inicioDatos + 40] ^= 1;
  r = verificar(danado);
  esperarErrores(r,
                 {{"SHA256SUMS.txt", kFaltaLista},
                  {l.entradas[0].nombre, "el código de autenticación no coincide"}},
                 "sin lista y una entrada dañada");
  j = nlohmann::json::parse(r.salida);
  EXPECT_EQ(j["correctas"], 4);
  EXPECT_TRUE(j.contains("aviso"));
}

TEST_F(Verificar, NoTocaEstatusNiBitacora) {
  crearArchivo("exportaciones/estatus.json", "{\"estatus\": \"previo\"}");
  crearArchivo("exportaciones/exportacion.log", "línea previa\n");
  struct stat antes[2], despues[2];
  ASSERT_EQ(stat("exportaciones/estatus.json", &antes[0]), 0);
  ASSERT_EQ(stat("exportaciones/exportacion.log", &antes[1]), 0);
  for (const std::string& bytes : {bueno, bueno.substr(0, 100)}) {
    verificar(bytes);
    ASSERT_EQ(stat("exportaciones/estatus.json", &despues[0]), 0);
    ASSERT_EQ(stat("exportaciones/exportacion.log", &despues[1]), 0);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(antes[i].st_mtim.tv_nsec, despues[i].st_mtim.tv_nsec);
      EXPECT_EQ(antes[i].st_size, despues[i].st_size);
    }
  }
  EXPECT_EQ(leerArchivo("exportaciones/estatus.json"), "{\"estatus\": \"previo\"}");
  EXPECT_EQ(leerArchivo("exportaciones/exportacion.log"), "línea previa\n");
}

TEST_F(Verificar, RehusaMientrasSeExportaLaBase) {
  escribirArchivo("exportaciones/db.zip", bueno);
  // Un proceso hijo toma el candado de exportación de "db" y espera a que la prueba lo suelte.
  int listo[2], fin[2];
  ASSERT_EQ(pipe(listo), 0);
  ASSERT_EQ(pipe(fin), 0);
  pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    close(listo[0]);
    close(fin[1]);
    char c = tomarCandadoExportacion("db") ? '1' : '0';
    if (write(listo[1], &c, 1) != 1) _exit(2);
    if (read(fin[0], &c, 1) < 0) _exit(3);
    _exit(0);
  }
  close(listo[1]);
  close(fin[0]);
  char c = 0;
  ASSERT_EQ(read(listo[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  SalidaProceso r =
      ejecutarExportador({"-accion", "verificar", "-db", "db", "-password", kClave}, ".");
  SalidaProceso otra =
      ejecutarExportador({"-accion", "verificar", "-db", "otra", "-password", kClave}, ".");
  close(fin[1]);
  int estado = 0;
  waitpid(hijo, &estado, 0);
  close(listo[0]);
  EXPECT_EQ(r.codigo, 1);
  EXPECT_EQ(r.salida, "");
  EXPECT_NE(r.error.find("la base db se está exportando"), std::string::npos) << r.error;
  // Otra base sí se revisa (su archivo no existe).
  EXPECT_NE(otra.salida.find("el archivo no existe"), std::string::npos) << otra.salida;
  EXPECT_FALSE(fs::exists("exportaciones/estatus.json"));
  // Terminada la exportación, verificar corre.
  r = ejecutarExportador({"-accion", "verificar", "-db", "db", "-password", kClave}, ".");
  EXPECT_EQ(r.codigo, 0) << r.salida << r.error;
}

TEST_F(Verificar, PideDbYPassword) {
  struct Caso {
    std::vector<std::string> args;
    std::string error;
  } casos[] = {
      {{"-accion", "verificar"}, "Error: -db requerido para verificar\n"},
      {{"-accion", "verificar", "-db", "a/b"}, "Error: -db contiene caracteres inválidos\n"},
      {{"-accion", "verificar", "-db", "db"}, "Error: -password requerido para verificar\n"},
  };
  for (const auto& c : casos) {
    SalidaProceso r = ejecutarExportador(c.args, ".");
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.salida, "");
  }
}

// En proceso (más rápido que lanzar el binario): cortado en cualquier punto, el archivo nunca es
// válido; con un byte cambiado en los datos de una entrada, esa entrada sale nombrada; con
// cualquier otro byte cambiado, la revisión termina sin fallar. ASan vigila que nada lea fuera.
TEST_F(Verificar, CortesYBytesCambiadosEnTodoElArchivo) {
  const std::size_t paso = std::max<std::size_t>(1, bueno.size() / 120);
  for (std::size_t largo = 0; largo < bueno.size(); largo += paso) {
    escribirArchivo("cortado.zip", bueno.substr(0, largo));
    InformeVerificacion inf = verificarZip("cortado.zip", "cortado.zip", kClave, 2);
    EXPECT_FALSE(inf.valido()) << largo;
  }
  // Cerca del final, un corte de cada dos bytes: registro final, directorio central, lista.
  for (std::size_t quitar = 1; quitar < 200 && quitar < bueno.size(); quitar += 2) {
    escribirArchivo("cortado.zip", bueno.substr(0, bueno.size() - quitar));
    EXPECT_FALSE(verificarZip("cortado.zip", "cortado.zip", kClave, 2).valido()) << quitar;
  }

  for (std::size_t pos = 0; pos < bueno.size(); pos += paso / 2 + 1) {
    escribirArchivo("cambiado.zip", conByteCambiado(pos));
    InformeVerificacion inf = verificarZip("cambiado.zip", "cambiado.zip", kClave, 2);
    for (const EntradaLeida& e : leido.entradas) {
      if (pos < e.inicioDatos || pos >= e.inicioDatos + e.comprimido) continue;
      ASSERT_FALSE(inf.valido()) << pos;
      EXPECT_EQ(inf.errores[0].entrada, e.nombre) << pos;
    }
  }
  // El directorio central y el registro final, un byte de cada dos.
  for (std::size_t pos = leido.inicioCentral32; pos < bueno.size(); pos += 2) {
    escribirArchivo("cambiado.zip", conByteCambiado(pos));
    (void)verificarZip("cambiado.zip", "cambiado.zip", kClave, 2);
  }
}

// Quien copia el archivo sin la contraseña puede cambiar el nombre de la lista (un byte, en los dos
// encabezados) y luego quitar entradas: sin la lista el archivo no es válido, y se dice por qué.
TEST_F(Verificar, ListaRenombradaOQuitadaDaEstado1) {
  const std::string kFaltaLista = "falta en el archivo: sin la lista no se puede probar";
  auto renombrada = [&](const std::string& nombre) {
    PiezasZip p = partirZip("bueno.zip");
    PiezaEntrada& lista = p.entradas[indice("SHA256SUMS.txt")];
    cambiarNombre(lista.central, true, nombre);
    cambiarNombre(lista.local, false, nombre);
    p.entradas.erase(p.entradas.begin() + static_cast<long>(indice(kCliente)));
    return armarZip(p);
  };
  std::string vacio(22, '\0');
  ponerLE(vacio, 0, 0x06054b50, 4);
  struct Caso {
    std::string nombre;
    std::string bytes;
    std::string clave;
  } casos[] = {
      {"un byte del nombre cambiado", renombrada("SHA256SUMS.txu"), kClave},
      {"movida a una carpeta", renombrada("db_Registros/SHA256SUMS.txt"), kClave},
      {"nombre en minúsculas", renombrada("sha256sums.txt"), kClave},
      {"archivo vacío de 22 bytes", vacio, "cualquier clave"},
  };
  for (const Caso& c : casos) {
    SalidaProceso r = verificar(c.bytes, c.clave);
    esperarErrores(r, {{"SHA256SUMS.txt", kFaltaLista}}, c.nombre);
    nlohmann::json j = nlohmann::json::parse(r.salida, nullptr, false);
    EXPECT_TRUE(j.contains("aviso")) << c.nombre;
  }
}

// Campos que 7-Zip rechaza (proveedor AES, disco) o que no revisa (el campo AES del encabezado
// local, banderas que no se admiten, bytes ajenos entre las entradas): cada uno falla y lo nombra.
TEST_F(Verificar, CamposDelEncabezadoQueNoSonLosDelArchivoFallan) {
  const std::size_t k = indice(kDesinflada);
  const std::string kAesLocal =
      "el campo AES (0x9901) del encabezado local no coincide con el del directorio central";
  // El archivo con sus piezas cambiadas por cambiar.
  auto con = [&](const std::function<void(PiezasZip&)>& cambiar) {
    PiezasZip p = partirZip("bueno.zip");
    cambiar(p);
    return armarZip(p);
  };
  // El campo AES de la entrada k con el byte i de sus datos cambiado por v.
  auto aes = [&](bool central, std::size_t i, char v) {
    return con([=](PiezasZip& p) {
      std::string& h = central ? p.entradas[k].central : p.entradas[k].local;
      std::string datos = extraDe(h, central, 0x9901).value();
      datos[i] = v;
      cambiarExtra(h, central, 0x9901, datos);
    });
  };
  // Las banderas de la entrada k con los bits de mas, en los dos encabezados.
  auto banderas = [&](std::uint16_t mas) {
    return con([=](PiezasZip& p) {
      ponerLE(p.entradas[k].central, 8, 0x0009 | mas, 2);
      ponerLE(p.entradas[k].local, 6, 0x0009 | mas, 2);
    });
  };
  struct Caso {
    std::string nombre;
    std::string bytes;
    std::vector<ErrorEsperado> errores;
  } casos[] = {
      {"proveedor AES que no es AE",
       aes(true, 2, 'X'),
       {{kDesinflada, "el campo AES (0x9901) no trae el proveedor \"AE\""}}},
      {"campo AES de 8 bytes",
       con([&](PiezasZip& p) {
         std::string& h = p.entradas[k].central;
         cambiarExtra(h, true, 0x9901, extraDe(h, true, 0x9901).value() + '\0');
       }),
       {{kDesinflada, "el campo AES (0x9901) no mide 7 bytes"}}},
      {"número de disco 1",
       con([&](PiezasZip& p) { ponerLE(p.entradas[k].central, 34, 1, 2); }),
       {{kDesinflada, "el número de disco de su registro central no es 0"}}},
      {"bandera 6 (cifrado fuerte)",
       banderas(0x0040),
       {{kDesinflada, "tiene puesta la bandera de cifrado fuerte (bit 6)"}}},
      {"bandera 13 (directorio cifrado)",
       banderas(0x2000),
       {{kDesinflada, "tiene puesta una bandera de propósito general que no se admite"}}},
      {"versión AES del encabezado local", aes(false, 0, 1), {{kDesinflada, kAesLocal}}},
      {"proveedor AES del encabezado local", aes(false, 3, 'F'), {{kDesinflada, kAesLocal}}},
      {"fuerza AES del encabezado local", aes(false, 4, 1), {{kDesinflada, kAesLocal}}},
      {"método real del encabezado local", aes(false, 5, 0), {{kDesinflada, kAesLocal}}},
      {"identificador del campo AES local cambiado",
       con([&](PiezasZip& p) {
         std::string& h = p.entradas[k].local;
         std::string datos = extraDe(h, false, 0x9901).value();
         cambiarExtra(h, false, 0x9901, std::nullopt);
         cambiarExtra(h, false, 0x9902, datos);
       }),
       {{kDesinflada, kAesLocal}}},
      {"bytes ajenos entre dos entradas",
       con([&](PiezasZip& p) { p.entradas[k].antes = "basura"; }),
       {{kDesinflada, "hay 6 bytes que no son de ninguna entrada antes de su encabezado local"}}},
      {"bytes ajenos antes de la primera entrada",
       con([&](PiezasZip& p) { p.entradas[0].antes = std::string(100, 'M'); }),
       {{kAlmacenada, "hay 100 bytes que no son de ninguna entrada antes de su encabezado local"}}},
      {"bytes ajenos antes del directorio central",
       con([&](PiezasZip& p) { p.antesDelCentral = "xyz"; }),
       {{"db.zip", "hay 3 bytes que no son de ninguna entrada antes del directorio central"}}},
  };
  esperarValido(con([](PiezasZip&) {}), "partido y vuelto a armar");
  for (const Caso& c : casos) esperarInforme(c.bytes, c.errores, c.nombre);
}

// El registro final ZIP64 de un archivo de un solo disco: de 56 bytes justo antes de su
// localizador, discos en 0 (uno en total), y en el registro final cada campo dice "ver ZIP64" o el
// mismo valor, como lo admite 7-Zip. Lo demás lo rechaza 7-Zip o no lo escribe ningún archivo de
// un disco.
TEST_F(Verificar, RegistroFinalZip64DeUnSoloDisco) {
  const std::string z64 = conFinalZip64(bueno);
  const std::size_t fin = z64.size() - 22, localizador = fin - 20, registro = localizador - 56;
  auto con = [&](std::size_t pos, std::uint64_t v, int n) {
    std::string s = z64;
    ponerLE(s, pos, v, n);
    return s;
  };
  auto conCuenta = [&](std::uint64_t v) {
    std::string s = con(fin + 8, v, 2);
    ponerLE(s, fin + 10, v, 2);
    return s;
  };
  std::string conExtensible = z64;
  conExtensible.insert(localizador, "abcd");
  ponerLE(conExtensible, registro + 4, 48, 8);

  esperarValido(z64, "ZIP64 como lo escribe el escritor");
  esperarValido(con(fin + 12, leido.tamanoCentral32, 4), "tamaño de 32 bits igual al ZIP64");
  esperarValido(con(fin + 16, leido.inicioCentral32, 4), "posición de 32 bits igual a la ZIP64");
  esperarValido(conCuenta(leido.entradas.size()), "cuenta de 16 bits igual a la ZIP64");
  escribirArchivo("z64.zip", z64);
  SalidaProceso t = ejecutarShell("7zz t -p'" + kClave + "' z64.zip");
  EXPECT_EQ(t.codigo, 0) << t.salida << t.error;

  const std::string kCuadra = "el directorio central está dañado: la cuenta, el tamaño o la";
  const std::string kDiscos = "el directorio central está dañado: el localizador ZIP64 es de";
  struct Caso {
    std::string nombre;
    std::string bytes;
    std::string motivo;
  } casos[] = {
      {"campo de tamaño 45", con(registro + 4, 45, 8),
       "el directorio central está dañado: el campo de tamaño del registro final ZIP64 no es 44"},
      {"campo de tamaño 48 con datos extensibles", conExtensible,
       "el directorio central está dañado: el campo de tamaño del registro final ZIP64 no es 44"},
      {"disco del registro ZIP64", con(registro + 16, 1, 4),
       "el directorio central está dañado: el número de disco del registro final ZIP64 no es 0"},
      {"disco del directorio en el registro ZIP64", con(registro + 20, 1, 4),
       "el directorio central está dañado: el número de disco del registro final ZIP64 no es 0"},
      {"disco del localizador", con(localizador + 4, 1, 4), kDiscos},
      {"dos discos en el localizador", con(localizador + 16, 2, 4), kDiscos},
      {"cero discos en el localizador", con(localizador + 16, 0, 4), kDiscos},
      {"tamaño de 32 bits que no es 0xFFFFFFFF", con(fin + 12, leido.tamanoCentral32 + 1, 4),
       kCuadra},
      {"posición de 32 bits que no es 0xFFFFFFFF", con(fin + 16, 5, 4), kCuadra},
      {"cuenta de 16 bits que no es 0xFFFF", conCuenta(3), kCuadra},
  };
  for (const Caso& c : casos) esperarInforme(c.bytes, {{"db.zip", c.motivo}}, c.nombre);
}

// Un registro final ZIP64 que dice que todo el archivo es el directorio central, con una cuenta de
// entradas del tamaño entre 46: la memoria no se reserva por lo que dice, sino por lo que se lee,
// y el archivo sale dañado. El archivo es disperso: 64 GiB que no ocupan el disco.
TEST(VerificarDirectorioMentiroso, RegistroZip64QueDiceSerTodoElArchivoEsDanado) {
  CarpetaDeTrabajo trabajo;
  std::filesystem::create_directories("exportaciones");
  const std::uint64_t tamano = std::uint64_t{64} << 30;
  const std::uint64_t pos64 = tamano - 22 - 20 - 56;
  std::string cola(56 + 20 + 22, '\0');
  ponerLE(cola, 0, 0x06064b50, 4);
  ponerLE(cola, 4, 44, 8);
  ponerLE(cola, 24, pos64 / 46, 8);
  ponerLE(cola, 32, pos64 / 46, 8);
  ponerLE(cola, 40, pos64, 8);  // desde 0 hasta el registro ZIP64
  ponerLE(cola, 56, 0x07064b50, 4);
  ponerLE(cola, 56 + 8, pos64, 8);
  ponerLE(cola, 56 + 16, 1, 4);
  ponerLE(cola, 76, 0x06054b50, 4);
  ponerLE(cola, 76 + 8, 0xFFFF, 2);
  ponerLE(cola, 76 + 10, 0xFFFF, 2);
  ponerLE(cola, 76 + 12, 0xFFFFFFFF, 4);
  ponerLE(cola, 76 + 16, 0xFFFFFFFF, 4);
  int fd = open("exportaciones/db.zip", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  if (ftruncate(fd, static_cast<off_t>(tamano)) != 0) {
    close(fd);
    GTEST_SKIP() << "el sistema de archivos no admite un archivo disperso de 64 GiB";
  }
  ASSERT_EQ(pwrite(fd, cola.data(), cola.size(), static_cast<off_t>(pos64)),
            static_cast<ssize_t>(cola.size()));
  close(fd);
  SalidaProceso r =
      ejecutarExportador({"-accion", "verificar", "-db", "db", "-password", kClave}, ".");
  esperarErrores(r, {{"db.zip", "el directorio central está dañado: la entrada 1"}}, "disperso");
}

// Quien tiene la contraseña puede escribir cualquier nombre; los que un extractor escribiría fuera
// de su carpeta, o que no son UTF-8 (un extractor los leería en otra página de códigos y la lista
// no los nombraría), fallan, y una carpeta no trae datos. Una "\" dentro de un nombre sigue
// valiendo.
TEST(VerificarNombres, NombresQueSalenDeLaCarpetaONoSonUtf8Fallan) {
  CarpetaDeTrabajo trabajo;
  const char* kSube = "el nombre tiene un segmento \"..\" que sale de la carpeta";
  const char* kAbsoluta = "el nombre es una ruta absoluta";
  const char* kUnidad = "el nombre empieza con una letra de unidad";
  struct Caso {
    std::string nombre;
    std::string contenido;
    std::string motivo;  // vacío: vale
  } casos[] = {
      {"db_Archivos/con\\barra.txt", "barra", ""},
      {"db_Archivos/a..b/..c/d../...", "puntos", ""},
      {"db_Archivos/con\nsalto.txt", "salto", ""},
      {"db_Archivos/ñandú.jpg", "ñandú", ""},
      {"db_Archivos/x:y.txt", "dos puntos", ""},
      {"carpeta vacía/", "", ""},
      {"../fuera.txt", "1", kSube},
      {"db_Archivos/../../fuera.txt", "2", kSube},
      {"db_Archivos/..\\..\\fuera.txt", "3", kSube},
      {"db_Archivos/..", "4", kSube},
      {"/etc/fuera.txt", "5", kAbsoluta},
      {"\\fuera.txt", "6", kAbsoluta},
      {"C:fuera.txt", "7", kUnidad},
      {"c:\\Windows\\fuera.txt", "8", kUnidad},
      {std::string("db_Archivos/nul\0o.txt", 21), "9", "el nombre tiene un byte nulo"},
      {"db_Archivos/Foto\xE9.jpg", "10", "el nombre no es UTF-8 válido"},
      {"db_Archivos/\xC0\xAF.txt", "11", "el nombre no es UTF-8 válido"},
      {"", "12", "el nombre de la entrada está vacío"},
      {"carpeta/", "datos", "es una carpeta y trae datos"},
  };
  EntradasPrueba entradas, listadas;
  std::vector<ErrorEsperado> errores;
  std::size_t archivos = 0;
  for (const Caso& c : casos) {
    entradas.emplace_back(c.nombre, c.contenido);
    // Una línea de sha256sum no puede llevar un nombre vacío.
    if (!c.nombre.empty()) listadas.emplace_back(c.nombre, c.contenido);
    if (!c.motivo.empty()) errores.push_back({c.nombre, c.motivo});
    archivos += c.nombre.empty() || c.nombre.back() != '/';
  }
  entradas.emplace_back("SHA256SUMS.txt", listaSumasDe(listadas));
  escribirCifrado("nombres.zip", entradas, kClave);
  esperarInforme(leerArchivo("nombres.zip"), errores, "nombres");
  InformeVerificacion inf = verificarZip("nombres.zip", "db.zip", kClave, 1);
  EXPECT_EQ(inf.entradas, archivos);
  EXPECT_EQ(inf.correctas, 5u);  // los válidos, sin la carpeta vacía
}

// Quien tiene la contraseña puede poner una entrada entera dentro de los datos cifrados de otra
// (eligiendo el texto en claro que, cifrado, da sus bytes): las dos pasan sus revisiones y la
// lista, pero sus datos se enciman y el archivo dice tener más de lo que ocupa.
TEST(VerificarEncimadas, EntradaDentroDeLosDatosDeOtraFalla) {
  CarpetaDeTrabajo trabajo;
  const std::string kInterior = "db_Registros/interior.pdf",
                    kExterior = "db_Registros/exterior.pdf";
  const std::string interior = textoRepetido(3000);
  escribirConLista("interior.zip", {{kInterior, interior}}, kClave);
  const PiezaEntrada b = partirZip("interior.zip").entradas.at(0);

  // Un bloque Deflate almacenado cuyo contenido, cifrado, es la entrada interior entera.
  Resultado<MaterialAes> m = nuevoMaterial(kClave);
  ASSERT_TRUE(m);
  const std::size_t n = b.local.size();
  std::vector<std::uint8_t> flujo(5 + n, 0);
  CifradorAes flujoClave;
  ASSERT_TRUE(flujoClave.iniciar(m.valor()));
  ASSERT_TRUE(flujoClave.cifrar(flujo.data(), flujo.size()));  // el flujo de la clave
  for (std::size_t i = 0; i < n; i++) flujo[5 + i] ^= static_cast<std::uint8_t>(b.local[i]);
  const std::string claro(flujo.begin() + 5, flujo.end());
  flujo[0] = 0x01;  // último bloque, almacenado
  flujo[1] = static_cast<std::uint8_t>(n), flujo[2] = static_cast<std::uint8_t>(n >> 8);
  flujo[3] = static_cast<std::uint8_t>(~n), flujo[4] = static_cast<std::uint8_t>(~n >> 8);
  ASSERT_LT(n, 65536u);

  int fd = open("encimadas.zip", O_RDWR | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  {
    EscritorZip w(fd, "encimadas.zip");
    ResumenSha256 sha;
    ASSERT_TRUE(sha.agregar(claro.data(), claro.size()));
    EntradaSelladaDePrueba exterior(w, m.valor());
    ASSERT_TRUE(exterior.abrir(kExterior));
    ASSERT_TRUE(exterior.escribir(flujo.data(), flujo.size(), n));
    ASSERT_TRUE(exterior.terminar(sha.terminar().valor()));
    const std::string lista = listaSumasDe({{kExterior, claro}, {kInterior, interior}});
    ASSERT_TRUE(w.crearEntrada("SHA256SUMS.txt", m.valor(), ModoEntrada::Deflate));
    ASSERT_TRUE(w.escribir(lista.data(), lista.size()));
    ASSERT_TRUE(w.cerrar());
  }
  close(fd);
  // El registro central de la interior, que apunta dentro de los datos de la exterior.
  PiezasZip p = partirZip("encimadas.zip");
  const std::string& exterior = p.entradas[0].local;
  const std::size_t inicioDatos = 30 + static_cast<unsigned char>(exterior[26]) +
                                  (static_cast<unsigned char>(exterior[27]) << 8) +
                                  static_cast<unsigned char>(exterior[28]) +
                                  (static_cast<unsigned char>(exterior[29]) << 8);
  ASSERT_EQ(exterior.substr(inicioDatos + 18 + 5, n), b.local);
  std::string bytes = armarZip(p);
  std::string central = b.central;
  ponerLE(central, 42, inicioDatos + 18 + 5, 4);
  const std::size_t final = bytes.size() - 22;
  bytes.insert(final, central);
  ponerLE(bytes, final + central.size() + 8, 3, 2);
  ponerLE(bytes, final + central.size() + 10, 3, 2);
  ponerLE(bytes, final + central.size() + 12,
          central.size() + static_cast<unsigned char>(bytes[final + central.size() + 12]) +
              (static_cast<unsigned char>(bytes[final + central.size() + 13]) << 8),
          4);
  esperarInforme(bytes, {{kInterior, "sus datos se enciman con los de la entrada " + kExterior}},
                 "encimadas");
}

// La memoria no crece con los errores: el informe guarda los primeros kErroresGuardados, en el
// orden del archivo (también cuando los hallan varios hilos), y cuenta todos.
TEST(VerificarMuchosErrores, ElInformeGuardaLosPrimerosYCuentaTodos) {
  CarpetaDeTrabajo trabajo;
  EntradasPrueba entradas;
  for (int i = 0; i < 3; i++)
    entradas.emplace_back("db_Registros/" + std::to_string(i) + ".pdf", textoRepetido(100));
  // Una lista con 5,000 líneas de entradas que no están.
  std::string lista = listaSumasDe(entradas);
  for (int i = 0; i < 5000; i++)
    lista += lineaSuma(ResumenBinario{}, "db_Registros/falta-" + std::to_string(i) + ".pdf");
  EntradasPrueba conLista = entradas;
  conLista.emplace_back("SHA256SUMS.txt", lista);
  escribirCifrado("faltan.zip", conLista, kClave);
  InformeVerificacion inf = verificarZip("faltan.zip", "db.zip", kClave, 2);
  EXPECT_EQ(inf.correctas, 3u);
  EXPECT_EQ(inf.totalErrores, 5000u);
  ASSERT_EQ(inf.errores.size(), kErroresGuardados);
  for (std::size_t i = 0; i < inf.errores.size(); i++)
    EXPECT_EQ(inf.errores[i].entrada, "db_Registros/falta-" + std::to_string(i) + ".pdf");

  // 150 entradas con sus datos alterados, repartidas entre dos y entre ocho hilos.
  entradas.clear();
  for (int i = 0; i < 150; i++)
    entradas.emplace_back("db_Registros/" + std::to_string(1000 + i) + ".pdf", textoRepetido(300));
  escribirConLista("alteradas.zip", entradas, kClave);
  ArchivoLeido l = leerZip("alteradas.zip");
  ASSERT_EQ(l.error, "");
  std::string bytes = leerArchivo("alteradas.zip");
  for (std::size_t i = 0; i < 150; i++) bytes[l.entradas[i].inicioDatos + 20] ^= 0x40;
  escribirArchivo("alteradas.zip", bytes);
  for (int hilos : {2, 8}) {
    inf = verificarZip("alteradas.zip", "db.zip", kClave, hilos);
    EXPECT_EQ(inf.totalErrores, 150u) << hilos;
    ASSERT_EQ(inf.errores.size(), kErroresGuardados) << hilos;
    for (std::size_t i = 0; i < inf.errores.size(); i++)
      EXPECT_EQ(inf.errores[i].entrada, entradas[i].first) << hilos << listar(inf);
  }
}

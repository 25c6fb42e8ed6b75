// Acción verificar: un archivo bueno pasa; cada daño hecho por la prueba a partir de él (un byte
// cambiado en una entrada almacenada o desinflada, una entrada quitada, agregada o cambiada por
// otra auténtica, el archivo cortado, la contraseña equivocada) da estado 1 y nombra lo dañado.
// Nunca falla ni lee fuera del archivo, cortado en cualquier punto o con cualquier byte cambiado.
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
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "run/candado_exportacion.h"
#include "zip/generar_zip.h"
#include "zip/verificacion_zip.h"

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

TEST_F(Verificar, ArchivoSinListaSeRevisaEntradaPorEntradaYLoAvisa) {
  const std::string sinLista = quitarEntrada("bueno.zip", indice("SHA256SUMS.txt"));
  SalidaProceso r = verificar(sinLista);
  EXPECT_EQ(r.codigo, 0) << r.salida;
  nlohmann::json j = nlohmann::json::parse(r.salida);
  EXPECT_EQ(j["entradas"], 5);
  EXPECT_EQ(j["correctas"], 5);
  EXPECT_EQ(j["valido"], true);
  EXPECT_FALSE(j.contains("errores"));
  EXPECT_NE(j["aviso"].get<std::string>().find("no trae SHA256SUMS.txt"), std::string::npos);

  // Sin lista, una entrada dañada sigue saliendo.
  escribirArchivo("sin.zip", sinLista);
  ArchivoLeido l = leerZip("sin.zip");
  std::string danado = sinLista;
  danado[l.entradas[0].inicioDatos + 40] ^= 1;
  r = verificar(danado);
  EXPECT_EQ(r.codigo, 1);
  j = nlohmann::json::parse(r.salida);
  EXPECT_EQ(j["correctas"], 4);
  EXPECT_EQ(j["errores"][0]["entrada"], l.entradas[0].nombre);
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

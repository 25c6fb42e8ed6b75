// Errores de generarZIP: cada caso da su mensaje exacto y no deja archivo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/falla_archivo.h"
#include "ayuda/lector_zip.h"
#include "ayuda/montaje.h"
#include "ayuda/proceso.h"
#include "exportacion/carpetas_archivo.h"
#include "run/archivos_propios.h"
#include "zip/generar_zip.h"

namespace fs = std::filesystem;

namespace {

// lstat looks at the name itself, so a link whose target is gone still counts as left behind. Any
// failure of lstat reads as "does not exist".
bool existeEnlaceOArchivo(const std::string& ruta) {
  struct stat st;
  return lstat(ruta.c_str(), &st) == 0;
}

// The parameter is the number of threads handed to generarZIP, and each test runs with 1, 2 and 8.
// The expected messages and entry lists take no account of it, so the outcome must be the same
// whether the work is shared out or not.
class ErroresZip : public ::testing::TestWithParam<int> {
 protected:
  // These two reports are the starting point of the tests: unless a test removes them or packs
  // another folder, they appear in its entry lists and shift the indexes it reads.
  void SetUp() override {
    crearArchivo("exportaciones/db/Clinica.pdf", textoRepetido(10000));
    crearArchivo("exportaciones/db/Medicos.pdf", bytesAleatorios(300000, 1));
  }
  // Folds success and failure into one string, so a single comparison covers both and an
  // unexpected error shows its text. An empty cliente stands for an export without client files.
  std::string generar(const std::string& cliente = "") {
    Estado e =
        generarZIP(archivoDeExportacion("db"),
                   carpetasDelArchivo("db", "exportaciones/db", cliente), "secreto", GetParam());
    return e ? "ok" : e.mensaje();
  }
  CarpetaDeTrabajo trabajo;
};

// The zip must be absent as well as the message exact. The end of the message comes from
// rutaCompletaEn, because the full path depends on the working folder.
TEST_P(ErroresZip, OrigenFaltante) {
  fs::remove_all("exportaciones/db");
  EXPECT_EQ(generar(), "stat exportaciones/db: No such file or directory" +
                           rutaCompletaEn("exportaciones/db"));
  EXPECT_FALSE(existeEnlaceOArchivo("exportaciones/db.zip"));
}

// The reports folder is intact here, so the client folder is the only possible source of the
// error.
TEST_P(ErroresZip, CarpetaDelClienteFaltante) {
  EXPECT_EQ(generar("clientes/db"),
            "stat clientes/db: No such file or directory" + rutaCompletaEn("clientes/db"));
  EXPECT_FALSE(existeEnlaceOArchivo("exportaciones/db.zip"));
}

TEST_P(ErroresZip, CarpetaDelClienteQueEsEnlaceSeRecorre) {
  crearArchivo("destino/sub/a.txt", "contenido");
  fs::create_directories("clientes");
  // A link's relative target is resolved from the folder that holds the link: from clientes/,
  // "../destino" reaches the destino folder created above.
  fs::create_directory_symlink("../destino", "clientes/db");
  ASSERT_EQ(generar("clientes/db"), "ok");
  ArchivoLeido z = leerZip("exportaciones/db.zip");
  // Los dos reportes, el archivo del cliente y la lista al final.
  ASSERT_EQ(z.entradas.size(), 4u);
  // Entries 0 and 1 are the reports from SetUp. The client's entry hangs from db_Archivos, and
  // neither "destino" nor "clientes" shows in its name.
  EXPECT_EQ(z.entradas[2].nombre, "db_Archivos/sub/a.txt");
  EXPECT_EQ(z.entradas[3].nombre, "SHA256SUMS.txt");
}

// Las entradas del archivo, en orden.
std::vector<std::string> nombresEnZip() {
  std::vector<std::string> nombres;
  for (const EntradaLeida& e : leerZip("exportaciones/db.zip").entradas)
    nombres.push_back(e.nombre);
  return nombres;
}

TEST_P(ErroresZip, EnlaceACarpetaSeRecorreComoCarpeta) {
  crearArchivo("otra/x", "x");
  crearArchivo("otra/sub/y", "y");
  // Two levels up from exportaciones/db is the working folder, where otra lives.
  fs::create_directory_symlink("../../otra", "exportaciones/db/Enlace");
  ASSERT_EQ(generar(), "ok");
  // The linked files appear under the link's name and take their place in byte order: Clinica,
  // Enlace, Medicos, and inside Enlace "sub/y" before "x".
  EXPECT_EQ(nombresEnZip(),
            (std::vector<std::string>{"db_Registros/Clinica.pdf", "db_Registros/Enlace/sub/y",
                                      "db_Registros/Enlace/x", "db_Registros/Medicos.pdf",
                                      "SHA256SUMS.txt"}));
}

TEST_P(ErroresZip, EnlacesRotosYCiclosQuedanFuera) {
  crearArchivo("exportaciones/db/sub/z", "z");
  // Each pair is target and link name. The targets fail to resolve in different ways: a missing
  // name, a path that goes through a regular file (ENOTDIR), and two links that point at each
  // other (ELOOP).
  const char* const rotos[][2] = {
      {"no-existe", "exportaciones/db/Roto"},
      {"Clinica.pdf/debajo", "exportaciones/db/RotoNoCarpeta"},
      {"Bucle2", "exportaciones/db/Bucle1"},  // enlaces que se apuntan entre sí
      {"Bucle1", "exportaciones/db/Bucle2"},
  };
  for (const auto& r : rotos) fs::create_symlink(r[0], r[1]);
  // A link may store this text, but following it fails with ENAMETOOLONG, since a single name may
  // not pass 255 bytes on the usual Linux file systems.
  fs::create_symlink(std::string(300, 'n'), "exportaciones/db/RotoNombreLargo");
  fs::create_directory_symlink("..", "exportaciones/db/sub/arriba");  // ciclo: vuelve a db
  fs::create_directory_symlink(".", "exportaciones/db/sub/aqui");     // ciclo: sub misma
  ASSERT_EQ(generar(), "ok");
  // sub/z must appear exactly once. Following "arriba" or "aqui" would add it again under a longer
  // path, such as sub/aqui/z.
  EXPECT_EQ(nombresEnZip(),
            (std::vector<std::string>{"db_Registros/Clinica.pdf", "db_Registros/Medicos.pdf",
                                      "db_Registros/sub/z", "SHA256SUMS.txt"}));
}

TEST_P(ErroresZip, SocketQueNoSeAbreNiComoRootQuedaFuera) {
  // open(2) de un socket falla con ENXIO también para root: no es error, queda fuera.
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un dir{};
  dir.sun_family = AF_UNIX;
  std::snprintf(dir.sun_path, sizeof dir.sun_path, "exportaciones/db/Enchufe");
  // bind is what creates the socket file in the folder. Closing the descriptor later does not
  // remove that file.
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
  EXPECT_EQ(generar(), "ok");
  close(s);
  std::vector<std::string> nombres;
  for (const EntradaLeida& e : leerZip("exportaciones/db.zip").entradas)
    nombres.push_back(e.nombre);
  EXPECT_EQ(nombres, (std::vector<std::string>{"db_Registros/Clinica.pdf",
                                               "db_Registros/Medicos.pdf", "SHA256SUMS.txt"}));
}

// Como root, chmod no impide leer: la generación corre en un proceso hijo con el usuario nobody.
void prepararParaNobody(const std::string& raiz) {
  // The child must be able to cross the working folder to reach its inputs and to create files in
  // exportaciones. Without the second permission the run could fail on creating the zip, and the
  // error under test would be hidden.
  fs::permissions(raiz, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions("exportaciones", fs::perms::all);
}

// Un archivo del cliente cuyo nombre un extractor no escribiría tal cual detiene el archivo con su
// ruta; una "\\" o ".." dentro de un nombre valen.
TEST_P(ErroresZip, NombreDelClienteQueNoSePuedeExtraerTalCualDetieneElArchivo) {
  struct Caso {
    // nombre holds the bytes on disk and comoSeMuestra the text in the message, where byte 0xED
    // becomes the four characters \xED. The first literal below is split in two because "\xeda"
    // would be read as one longer hex escape.
    std::string nombre, comoSeMuestra, problema;
  } casos[] = {
      {"radiograf\xed"
       "a.png",
       "radiograf\\xEDa.png", "el nombre no es UTF-8 válido"},
      {"..\\fuera.txt", "..\\fuera.txt",
       "el nombre tiene un segmento \"..\" que sale de la carpeta"},
      {"sub\\..\\..\\fuera.txt", "sub\\..\\..\\fuera.txt",
       "el nombre tiene un segmento \"..\" que sale de la carpeta"},
  };
  for (const Caso& c : casos) {
    // Each case starts with an empty client folder, so a bad name from the previous case cannot
    // cause this one's error.
    fs::remove_all("clientes");
    // A valid neighbour shows that one bad name stops the whole archive, not just its own entry.
    crearArchivo("clientes/db/bien.txt", "bien");
    crearArchivo("clientes/db/" + c.nombre, "dato");
    EXPECT_EQ(generar("clientes/db"), "el archivo clientes/db/" + c.comoSeMuestra +
                                          " no se puede guardar con ese nombre en el ZIP (" +
                                          c.problema + "): cámbielo de nombre y vuelva a exportar")
        << c.nombre;
    EXPECT_FALSE(existeEnlaceOArchivo("exportaciones/db.zip")) << c.nombre;
  }
  fs::remove_all("clientes");
  // Split at the backslashes, this name gives "a", "b..c" and "d.txt". The two dots are part of a
  // longer segment, so nothing climbs. In the rejected "sub\..\..\fuera.txt" the depth goes 1, 0,
  // -1 and leaves the folder.
  crearArchivo("clientes/db/a\\b..c\\d.txt", "vale");
  EXPECT_EQ(generar("clientes/db"), "ok");
}

TEST_P(ErroresZip, ArchivoIlegible) {
  crearArchivo("exportaciones/db/Secreto.pdf", "secreto");
  // The mode is changed after the content is written. stat still works on a file with no
  // permissions, as it only needs access to the folder, so the failure shows up at open.
  fs::permissions("exportaciones/db/Secreto.pdf", fs::perms::none);
  prepararParaNobody(trabajo.ruta());
  int hilos = GetParam();
  std::string r = enProcesoSinPrivilegios([hilos] {
    Estado e = generarZIP(archivoDeExportacion("db"),
                          carpetasDelArchivo("db", "exportaciones/db", ""), "secreto", hilos);
    return e ? std::string("ok") : e.mensaje();
  });
  EXPECT_EQ(r, "open exportaciones/db/Secreto.pdf: Permission denied" +
                   rutaCompletaEn("exportaciones/db/Secreto.pdf"));
  EXPECT_FALSE(existeEnlaceOArchivo("exportaciones/db.zip"));
}

TEST_P(ErroresZip, SubcarpetaIlegible) {
  crearArchivo("exportaciones/db/Privada/a.pdf", "a");
  // The folder is closed after its file is created. It cannot be listed, so the message names the
  // folder and not a.pdf.
  fs::permissions("exportaciones/db/Privada", fs::perms::none);
  // A readable file later in the order: carrying on to it must not turn the run into a success.
  crearArchivo("exportaciones/db/Zeta.pdf", "z");
  prepararParaNobody(trabajo.ruta());
  int hilos = GetParam();
  std::string r = enProcesoSinPrivilegios([hilos] {
    Estado e = generarZIP(archivoDeExportacion("db"),
                          carpetasDelArchivo("db", "exportaciones/db", ""), "secreto", hilos);
    return e ? std::string("ok") : e.mensaje();
  });
  EXPECT_EQ(r, "open exportaciones/db/Privada: Permission denied" +
                   rutaCompletaEn("exportaciones/db/Privada"));
  EXPECT_FALSE(existeEnlaceOArchivo("exportaciones/db.zip"));
}

TEST_P(ErroresZip, ElPrimerErrorGana) {
  // Un enlace roto y uno a una carpeta, antes en el orden, no son errores.
  fs::create_symlink("no-existe", "exportaciones/db/A-roto");
  crearArchivo("otra/x", "x");
  fs::create_directory_symlink("../../otra", "exportaciones/db/B-carpeta");
  crearArchivo("exportaciones/db/C-privada/a.pdf", "a");
  fs::permissions("exportaciones/db/C-privada", fs::perms::none);
  // The child has to be able to enter the linked folder; otherwise B-carpeta would fail first and
  // its message would win.
  fs::permissions("otra", fs::perms::all);
  prepararParaNobody(trabajo.ruta());
  int hilos = GetParam();
  std::string r = enProcesoSinPrivilegios([hilos] {
    // There are two errors in this run, the closed C-privada and the missing client folder. The
    // reports folder is given first, so its error must be the one returned, whatever the threads
    // do.
    Estado e = generarZIP(archivoDeExportacion("db"),
                          carpetasDelArchivo("db", "exportaciones/db", "tampoco-existe"), "secreto",
                          hilos);
    return e ? std::string("ok") : e.mensaje();
  });
  EXPECT_EQ(r, "open exportaciones/db/C-privada: Permission denied" +
                   rutaCompletaEn("exportaciones/db/C-privada"));
  // This call runs in the test process itself, where root can read C-privada. The missing client
  // folder is then the only error left.
  EXPECT_EQ(generar("tampoco-existe"),
            "stat tampoco-existe: No such file or directory" + rutaCompletaEn("tampoco-existe"));
}

TEST_P(ErroresZip, NoSePuedeCrear) {
  // Renaming the folder removes the destination while the reports stay readable at otro/db, so
  // only creating the zip can fail.
  fs::rename("exportaciones", "otro");
  Estado e = generarZIP(archivoDeExportacion("db"), carpetasDelArchivo("db", "otro/db", ""),
                        "secreto", GetParam());
  EXPECT_EQ(e.mensaje(),
            "no se pudo crear db.zip: open exportaciones/db.zip: No such file or directory" +
                rutaCompletaEn("exportaciones/db.zip"));
  // This also recreates exportaciones, so the obstacle changes from a missing folder to a folder
  // occupying the zip's name.
  fs::create_directories("exportaciones/db.zip");  // una carpeta con el nombre del archivo
  e = generarZIP(archivoDeExportacion("db"), carpetasDelArchivo("db", "otro/db", ""), "secreto",
                 GetParam());
  EXPECT_EQ(e.mensaje(), "no se pudo crear db.zip: open exportaciones/db.zip: Is a directory" +
                             rutaCompletaEn("exportaciones/db.zip"));
}

TEST_P(ErroresZip, EnlaceConElNombreDelArchivoSeReemplazaSinEscribirAtraves) {
  // El archivo se escribe en un temporal y se renombra: un enlace a /dev/full en su nombre queda
  // reemplazado por el archivo, y nada se escribe en lo que apuntaba.
  fs::create_symlink("/dev/full", "exportaciones/db.zip");
  EXPECT_EQ(generar(), "ok");
  // symlink_status does not follow links, so a surviving link would be seen as a link and fail the
  // check.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("exportaciones/db.zip")));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // rfind with position 0 is a "starts with" test. No name beginning with ".db.zip", the
  // temporary's prefix, may remain after a successful run.
  for (const auto& e : fs::directory_iterator("exportaciones"))
    EXPECT_NE(e.path().filename().string().rfind(".db.zip", 0), 0u) << e.path();
}

TEST_P(ErroresZip, DiscoLlenoTmpfs) {
  // Random bytes do not compress, so 3 MiB of input needs about 3 MiB of output. The source sits
  // outside exportaciones because the mount hides what that folder held, including the reports
  // from SetUp.
  crearArchivo("fuente/grande.bin", bytesAleatorios(3 << 20, 7));
  fs::create_directories("exportaciones");
  MontajeTmpfs montaje("exportaciones", 1024);
  if (!montaje.ok()) {
    GTEST_SKIP() << "no se puede montar un tmpfs (hace falta CAP_SYS_ADMIN)";
  }
  Estado e = generarZIP(archivoDeExportacion("db"), carpetasDelArchivo("db", "fuente", ""),
                        "secreto", GetParam());
  // The message names the final path, not the temporary's.
  EXPECT_EQ(e.mensaje(), "write exportaciones/db.zip: No space left on device" +
                             rutaCompletaEn("exportaciones/db.zip"));
  EXPECT_FALSE(existeEnlaceOArchivo("exportaciones/db.zip"));
}

// Lo mismo sin un disco lleno de verdad, en cualquier máquina: cada llamada de escritura que falla
// (la primera escritura con el disco que sigue lleno, una del medio con EIO, la apertura, el cierre
// y el renombre del temporal) da su mensaje y no deja el archivo ni su temporal.
TEST_P(ErroresZip, UnaLlamadaDeEscrituraQueFallaNoDejaArchivoNiTemporal) {
  crearArchivo("fuente/grande.bin", bytesAleatorios(3 << 20, 7));
  struct Caso {
    // cual is the kind of call that fails and n which one of them, counted from 1. With desdeAhi
    // the later ones fail too, like a disk that stays full. mensaje leaves out the full path,
    // which is added when comparing.
    LlamadaArchivo cual;
    int n;
    int err;
    bool desdeAhi;
    std::string mensaje;
  } casos[] = {
      {LlamadaArchivo::escribir, 1, ENOSPC, true,
       "write exportaciones/db.zip: No space left on device"},
      {LlamadaArchivo::escribir, 3, EIO, false, "write exportaciones/db.zip: Input/output error"},
      {LlamadaArchivo::abrir, 1, EACCES, false,
       "no se pudo crear db.zip: open exportaciones/db.zip: Permission denied"},
      {LlamadaArchivo::cerrar, 1, EIO, false,
       "no se pudo crear db.zip: close exportaciones/db.zip: Input/output error"},
      {LlamadaArchivo::renombrar, 1, ENOSPC, false,
       "no se pudo crear db.zip: rename exportaciones/db.zip: No space left on device"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    Estado e = exito();
    int fallas = 0;
    {
      // The block limits the failure to this one generarZIP. The count is read while the object
      // still exists, and the folder is examined after it is gone.
      FallaArchivo falla(c.cual, c.n, c.err, "db.zip", c.desdeAhi);
      e = generarZIP(archivoDeExportacion("db"), carpetasDelArchivo("db", "fuente", ""), "secreto",
                     GetParam());
      fallas = falla.fallas();
    }
    EXPECT_EQ(e.mensaje(), c.mensaje + rutaCompletaEn("exportaciones/db.zip"));
    // Proves that the failure was really triggered. With desdeAhi there may be more than one.
    EXPECT_GE(fallas, 1);
    std::vector<std::string> quedan;
    for (const auto& a : fs::directory_iterator("exportaciones"))
      quedan.push_back(a.path().filename().string());
    // Only the reports folder from SetUp may remain. An exact list catches a leftover temporary
    // under whatever name.
    EXPECT_EQ(quedan, std::vector<std::string>{"db"});
  }
  // Sin la falla, el mismo archivo se escribe entero.
  EXPECT_EQ(generarZIP(archivoDeExportacion("db"), carpetasDelArchivo("db", "fuente", ""),
                       "secreto", GetParam())
                .mensaje(),
            "");
  EXPECT_TRUE(fs::is_regular_file("exportaciones/db.zip"));
}

TEST_P(ErroresZip, RutaMasLargaQuePathMax) {
  // 17 niveles de 250 bytes: la ruta pasa de 4096 bytes y lstat(2) falla con ENAMETOOLONG.
  std::string nivel(250, 'n');
  int dir = open("exportaciones/db", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < 17; i++) {
    // The chain is built one level at a time from the open parent, since a single path of that
    // length would be refused here too. Each parent is closed once its child is open.
    ASSERT_EQ(mkdirat(dir, nivel.c_str(), 0755), 0);
    int sub = openat(dir, nivel.c_str(), O_RDONLY | O_DIRECTORY);
    close(dir);
    ASSERT_GE(sub, 0);
    dir = sub;
  }
  close(dir);
  std::string r = generar();
  // Only the start and the reason are compared, because the path between them runs to thousands of
  // bytes.
  EXPECT_EQ(r.rfind("lstat exportaciones/db/" + nivel + "/", 0), 0u) << r;
  EXPECT_NE(r.find(": File name too long"), std::string::npos) << r;
  EXPECT_FALSE(existeEnlaceOArchivo("exportaciones/db.zip"));
  ASSERT_EQ(ejecutarShell("rm -rf exportaciones/db/" + nivel).codigo, 0);
}

// Un archivo que crece y se encoge mientras se empaqueta: los tamaños escritos son los leídos.
TEST_P(ErroresZip, ArchivoQueCambiaMientrasSeEmpaqueta) {
  const std::string ruta = "exportaciones/db/Cambiante.bin";
  crearArchivo(ruta, bytesAleatorios(8 << 20, 3));
  // Atomic because this thread sets it while the other one reads it.
  std::atomic<bool> parar{false};
  std::thread cambiador([&] {
    std::string trozo = bytesAleatorios(1 << 16, 4);
    // Two appends of 65536 bytes, then a cut, over and over. From 8 MiB the file grows by 128 KiB
    // and at i = 2 drops to 2 * 7919 = 15838 bytes; two more appends give 146910, and at i = 5 it
    // drops to 39595.
    for (int i = 0; !parar; i++) {
      if (i % 3 == 2) {
        if (truncate(ruta.c_str(), (i * 7919) % (8 << 20)) != 0) break;
      } else {
        int fd = open(ruta.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0) break;
        if (write(fd, trozo.data(), trozo.size()) < 0) break;
        close(fd);
      }
    }
  });
  for (int vuelta = 0; vuelta < 3; vuelta++) {
    // Without the previous round's zip, what is read below can only come from this round.
    fs::remove("exportaciones/db.zip");
    std::string r = generar();
    ASSERT_EQ(r, "ok");
    ArchivoLeido a = leerZip("exportaciones/db.zip");
    ASSERT_EQ(a.error, "");
    for (const auto& ent : a.entradas) {
      // The file may change size after it is first seen, so the descriptor behind the data and the
      // central directory must both carry what was actually read, and agree.
      EXPECT_EQ(ent.firmaDescriptor, 0x08074b50u) << ent.nombre;
      EXPECT_EQ(ent.comprimidoDescriptor, ent.comprimido) << ent.nombre;
      EXPECT_EQ(ent.originalDescriptor, ent.original) << ent.nombre;
    }
    // The outside tools are extra checks, made only where they are installed.
    if (ejecutarShell("command -v 7zz").codigo == 0) {
      SalidaProceso t = ejecutarShell("7zz t -psecreto exportaciones/db.zip");
      EXPECT_EQ(t.codigo, 0) << t.salida << t.error;
      SalidaProceso x = ejecutarShell(
          "7zz e -so -psecreto exportaciones/db.zip db_Registros/Cambiante.bin | wc -c");
      // Cambiante.bin is entry 0 because "Ca" sorts before "Cl". The extracted byte count must
      // match the recorded size, not the file's current size on disk.
      EXPECT_EQ(std::stoull(x.salida), a.entradas[0].original);
    }
    if (ejecutarShell("command -v bsdtar").codigo == 0) {
      SalidaProceso b =
          ejecutarShell("cat exportaciones/db.zip | bsdtar -xOf - --passphrase secreto | wc -c");
      EXPECT_EQ(b.codigo, 0) << b.error;
    }
  }
  parar = true;
  // The thread uses ruta and parar by reference, so it has to end before they go out of scope.
  cambiador.join();
}

// Casos que no son errores: archivo vacío, carpetas vacías, enlace a un archivo.
TEST_P(ErroresZip, EnlaceAArchivoLlevaElContenidoDelDestino) {
  crearArchivo("destino.pdf", "contenido del destino");
  fs::create_symlink("../../destino.pdf", "exportaciones/db/Enlace.pdf");
  crearArchivo("exportaciones/db/Vacio.pdf", "");
  // Folders without files leave no entry, not even the nested one.
  fs::create_directories("exportaciones/db/Vacia/Vacia");
  ASSERT_EQ(generar(), "ok");
  ArchivoLeido a = leerZip("exportaciones/db.zip");
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.entradas.size(), 5u);  // con la lista al final
  EXPECT_EQ(a.entradas[1].nombre, "db_Registros/Enlace.pdf");
  // "contenido del destino" is 21 bytes, while the link's own text, "../../destino.pdf", is 17.
  // The size therefore tells the target's content from the link's.
  EXPECT_EQ(a.entradas[1].original, 21u);
  EXPECT_EQ(a.entradas[3].nombre, "db_Registros/Vacio.pdf");
  EXPECT_EQ(a.entradas[3].original, 0u);
}

// The generator gives hilos1, hilos2 and hilos8. GoogleTest requires these names to be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Hilos, ErroresZip, ::testing::Values(1, 2, 8),
                         [](const auto& info) { return "hilos" + std::to_string(info.param); });

}  // namespace

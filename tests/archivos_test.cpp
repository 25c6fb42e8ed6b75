// Lectura de descriptores hasta el final y reemplazo de un archivo por su temporal.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "ayuda/carpeta_trabajo.h"
#include "ayuda/contenidos.h"
#include "ayuda/proceso.h"
#include "util/archivo_temporal.h"
#include "util/archivos.h"
#include "util/descriptor_archivo.h"

namespace fs = std::filesystem;

namespace {

// Nombres de lo que hay en la carpeta, en orden.
std::vector<std::string> contenidoDe(const std::string& carpeta) {
  std::vector<std::string> nombres;
  for (const auto& e : fs::directory_iterator(carpeta)) nombres.push_back(e.path().filename());
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

// Un texto de n bytes que no se repite en trozos de 64 KiB.
std::string textoLargo(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; i++) s += std::to_string(i) + ',';
  s.resize(n);
  return s;
}

}  // namespace

// Una tubería cuyo escritor manda el texto en trozos con pausas: cada read trae solo un trozo.
TEST(LeerHastaLlenar, JuntaLasLecturasCortasDeUnaTuberiaHastaElFinal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    close(p[0]);
    for (const char* trozo : {"uno", "dos", "tres"}) {
      if (write(p[1], trozo, strlen(trozo)) < 0) _exit(1);
      usleep(20000);
    }
    _exit(0);
  }
  close(p[1]);
  DescriptorArchivo lectura(p[0]);
  char buf[64];
  ssize_t n = leerHastaLlenar(lectura.get(), buf, sizeof buf);
  int estado = 0;
  waitpid(hijo, &estado, 0);
  ASSERT_EQ(n, 10);
  EXPECT_EQ(std::string(buf, 10), "unodostres");
}

TEST(LeerHastaLlenar, LlenaElBuferDesdeLaPosicionDadaOLaDelDescriptor) {
  CarpetaTemporal dir;
  escribirArchivo(dir.en("a"), "abcdef");
  struct Caso {
    std::size_t n;
    std::int64_t desde;
    std::string esperado;
    std::string siguienteRead;  // lo que lee después un read desde la posición del descriptor
  } casos[] = {
      {4, kPosicionActual, "abcd", "ef"},   // se detiene al llenar y avanza la posición
      {10, kPosicionActual, "abcdef", ""},  // el final llega antes de llenar
      {10, 2, "cdef", "abcdef"},            // pread no mueve la posición
      {3, 1, "bcd", "abcdef"},
      {4, 6, "", "abcdef"},  // desde el final: nada
      {4, 99, "", "abcdef"},
  };
  for (const Caso& c : casos) {
    DescriptorArchivo fd(open(dir.en("a").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.abierto());
    char buf[16];
    ssize_t n = leerHastaLlenar(fd.get(), buf, c.n, c.desde);
    ASSERT_GE(n, 0) << c.n << " " << c.desde;
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.esperado) << c.n << " " << c.desde;
    char resto[16];
    ssize_t k = read(fd.get(), resto, sizeof resto);
    ASSERT_GE(k, 0);
    EXPECT_EQ(std::string(resto, static_cast<std::size_t>(k)), c.siguienteRead)
        << c.n << " " << c.desde;
  }
}

TEST(LeerHastaLlenar, UnaLecturaQueFallaDaMenosUnoConSuErrno) {
  char buf[4];
  errno = 0;
  EXPECT_EQ(leerHastaLlenar(-1, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EBADF);
  CarpetaTemporal dir;
  DescriptorArchivo carpeta(open(dir.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(carpeta.abierto());
  errno = 0;
  EXPECT_EQ(leerHastaLlenar(carpeta.get(), buf, sizeof buf, 0), -1);
  EXPECT_EQ(errno, EISDIR);
}

// Por el rebote: lo mismo que se lee directo, con cortes alrededor del tamaño del rebote, y la
// posición del descriptor avanza lo leído.
TEST(LeerPorRebote, LeeLoMismoQueDirectoYAvanzaLaPosicion) {
  CarpetaTemporal dir;
  const std::string datos = bytesAleatorios(3 * kLecturaPorLlamada + 17, 3);
  escribirArchivo(dir.en("a"), datos);
  const std::size_t r = kLecturaPorLlamada;
  const std::size_t pedidos[] = {1, r - 1, r, r + 1, 2 * r + 5, datos.size(), datos.size() + r};
  for (std::size_t n : pedidos) {
    DescriptorArchivo fd(open(dir.en("a").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.abierto());
    std::string buf(n, '\0');
    ssize_t k = leerPorRebote(fd.get(), buf.data(), n);
    const std::size_t esperado = std::min(n, datos.size());
    ASSERT_EQ(k, static_cast<ssize_t>(esperado)) << n;
    EXPECT_TRUE(buf.compare(0, esperado, datos, 0, esperado) == 0) << n;
    // El resto sigue donde quedó la lectura.
    std::string resto(datos.size(), '\0');
    ssize_t m = leerHastaLlenar(fd.get(), resto.data(), resto.size());
    ASSERT_EQ(m, static_cast<ssize_t>(datos.size() - esperado)) << n;
    EXPECT_TRUE(resto.compare(0, static_cast<std::size_t>(m), datos, esperado) == 0) << n;
  }
  char b[4];
  errno = 0;
  EXPECT_EQ(leerPorRebote(-1, b, sizeof b), -1);
  EXPECT_EQ(errno, EBADF);
}

// Más de un búfer interno (64 KiB), desde el comienzo, desde la mitad y desde la posición del
// descriptor; lo leído se agrega a lo que ya tenía el texto.
TEST(LeerCompleto, AgregaTodoHastaElFinalDesdeLaPosicionDada) {
  CarpetaTemporal dir;
  const std::string texto = textoLargo(200000);
  escribirArchivo(dir.en("a"), texto);
  struct Caso {
    std::int64_t desde;
    off_t posicionDescriptor;
    std::string esperado;
  } casos[] = {
      {0, 0, texto},
      {70000, 0, texto.substr(70000)},
      {65536, 0, texto.substr(65536)},
      {kPosicionActual, 0, texto},
      {kPosicionActual, 131072, texto.substr(131072)},
      {200000, 0, ""},
  };
  for (const Caso& c : casos) {
    DescriptorArchivo fd(open(dir.en("a").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.abierto());
    ASSERT_EQ(lseek(fd.get(), c.posicionDescriptor, SEEK_SET), c.posicionDescriptor);
    std::string datos = "previo:";
    ASSERT_TRUE(leerCompleto(fd.get(), datos, "a", c.desde)) << c.desde;
    EXPECT_TRUE(datos == "previo:" + c.esperado)
        << c.desde << " " << c.posicionDescriptor << ": " << datos.size() << " bytes";
  }
}

TEST(LeerCompleto, ElErrorNombraLaRuta) {
  CarpetaTemporal dir;
  DescriptorArchivo carpeta(open(dir.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(carpeta.abierto());
  std::string datos;
  Estado e = leerCompleto(carpeta.get(), datos, "la/ruta");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.mensaje(), "read la/ruta: Is a directory" + rutaCompletaEn("la/ruta"));
}

// Cada caso deja en la carpeta solo lo esperado: ningún temporal, ni tras una falla.
TEST(ReemplazarArchivo, EscribeOFallaSinDejarTemporales) {
  struct Caso {
    const char* nombre;
    const char* previo;  // contenido previo de x (nullptr: nada; "/": una carpeta)
    const char* error;   // "" si se escribe
  } casos[] = {
      {"nuevo", nullptr, ""},
      {"reemplaza", "viejo y más largo", ""},
      {"carpeta", "/", "open {dir}/x: Is a directory"},
  };
  for (const Caso& c : casos) {
    CarpetaTemporal dir;
    const std::string ruta = dir.en("x");
    if (c.previo && std::string(c.previo) == "/")
      fs::create_directory(ruta);
    else if (c.previo)
      escribirArchivo(ruta, c.previo);
    Estado e = reemplazarArchivo(ruta, "nuevo", 0640);
    std::string error = c.error;
    if (auto p = error.find("{dir}"); p != std::string::npos) error.replace(p, 5, dir.ruta());
    if (error.empty()) {
      ASSERT_TRUE(e) << c.nombre << ": " << e.mensaje();
      EXPECT_EQ(leerArchivo(ruta), "nuevo") << c.nombre;
      struct stat st;
      ASSERT_EQ(stat(ruta.c_str(), &st), 0);
      mode_t mascara = umask(0);
      umask(mascara);
      EXPECT_EQ(st.st_mode & 0777, 0640 & ~mascara) << c.nombre;
    } else {
      ASSERT_FALSE(e) << c.nombre;
      EXPECT_EQ(e.mensaje(), error) << c.nombre;
    }
    EXPECT_EQ(contenidoDe(dir.ruta()), std::vector<std::string>{"x"}) << c.nombre;
  }
}

TEST(ReemplazarArchivo, SinCarpetaElErrorNombraLaRuta) {
  CarpetaTemporal dir;
  Estado e = reemplazarArchivo(dir.en("no/x"), "nuevo", 0644);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.mensaje(), "open " + dir.en("no/x") + ": No such file or directory");
}

// Un temporal escrito en otra carpeta del mismo sistema de archivos (la de destino aún no existe)
// toma su nombre por un renombre, sin copiarse: el mismo nodo, nada en la carpeta del temporal.
// Sus errores nombran el destino, y uno que no se confirma no deja temporal.
TEST(ArchivoTemporal, DesdeOtraCarpetaTomaSuNombreSinCopiarse) {
  CarpetaTemporal dir;
  const std::string destino = dir.en("paciente/doc.pdf");
  Resultado<ArchivoTemporal> t = ArchivoTemporal::crearEn(dir.ruta(), destino, 0640);
  ASSERT_TRUE(t) << t.mensaje();
  ASSERT_TRUE(escribirTodoEnFd(t.valor().fd(), "contenido", destino));
  struct stat antes;
  ASSERT_EQ(fstat(t.valor().fd(), &antes), 0);
  const std::vector<std::string> ocultos = contenidoDe(dir.ruta());
  ASSERT_EQ(ocultos.size(), 1u);
  EXPECT_EQ(ocultos[0].rfind(".doc.pdf.", 0), 0u) << ocultos[0];
  fs::create_directory(dir.en("paciente"));
  ASSERT_TRUE(t.valor().confirmar(destino, 0640));
  struct stat despues;
  ASSERT_EQ(stat(destino.c_str(), &despues), 0);
  EXPECT_EQ(despues.st_ino, antes.st_ino);
  EXPECT_EQ(leerArchivo(destino), "contenido");
  EXPECT_EQ(contenidoDe(dir.ruta()), std::vector<std::string>{"paciente"});

  // Sin la carpeta del temporal, o sin la de destino al confirmar.
  EXPECT_EQ(ArchivoTemporal::crearEn(dir.en("no-hay"), destino, 0640).mensaje(),
            "open " + destino + ": No such file or directory");
  Resultado<ArchivoTemporal> otro = ArchivoTemporal::crearEn(dir.ruta(), dir.en("falta/x"), 0640);
  ASSERT_TRUE(otro) << otro.mensaje();
  EXPECT_EQ(otro.valor().confirmar(dir.en("falta/x"), 0640).mensaje(),
            "open " + dir.en("falta/x") + ": No such file or directory");
  EXPECT_EQ(contenidoDe(dir.ruta()), std::vector<std::string>{"paciente"});
}

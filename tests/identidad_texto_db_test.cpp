// Lo que un lector ve no cambia: una exportación completa de una clínica generada con semilla
// fija da, PDF por PDF, el mismo número de páginas y el mismo texto de pdftotext -layout que la
// referencia guardada, y las mismas entradas del ZIP y líneas de bitácora.
// Con EXPORTADOR_ESCRIBIR_REFERENCIA=1 la prueba reescribe la referencia en vez de comparar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "ayuda/base_prueba.h"
#include "ayuda/corrida_exportar.h"
#include "ayuda/pdf_herramientas.h"

namespace {

const char* const kBase = "identidad_texto";
const char* const kCentral = "identidad_texto_central";
const char* const kMarca = "@@@@ ";
const std::string kReferencia = "/tests/referencias/identidad_texto.txt";

// Clínica pequeña cuyas tres listas de la agenda cruzan varias páginas.
const char* const kArgumentosGenerador =
    " --pacientes 8 --citas 40 --controles 20 --no-laborables 120 --semilla 1";

using Secciones = std::map<std::string, std::string>;

// Carga en kBase (y sus catálogos en kCentral) el SQL del generador.
void cargarClinicaGenerada(const CarpetaTemporal& dir) {
  crearCentralPrueba(kCentral);
  crearClinicaPrueba(kBase);
  SalidaProceso g =
      ejecutarShell("python3 '" + dirFuente() + "/bench/generar_clinica.py'" +
                        kArgumentosGenerador + " --central " + kCentral + " > clinica.sql",
                    dir.ruta());
  ASSERT_EQ(g.codigo, 0) << g.error;
  ConexionDB db = conectarPrueba(kBase);
  cargarArchivoSQL(db, dir.en("clinica.sql"));
  // Las listas de la agenda se ordenan solo por fecha: entre fechas iguales el orden depende del
  // plan del servidor. Cada fila recibe segundos propios para que la referencia no dependa de él.
  sqlPrueba(db, "UPDATE D_AGENDA SET HORAINICIAL = HORAINICIAL + INTERVAL N_CITA SECOND");
  sqlPrueba(db, "UPDATE A_MEDICOFECHANOLABORABLE SET F_EXCLUIDA = F_EXCLUIDA + INTERVAL ID SECOND");
  // El SQL del generador deja la sesión sin autocommit: sin esto los cambios se perderían al
  // cerrar.
  sqlPrueba(db, "COMMIT");
  for (const char* repetidas :
       {"SELECT HORAINICIAL FROM D_AGENDA GROUP BY HORAINICIAL HAVING COUNT(*) > 1",
        "SELECT F_EXCLUIDA FROM A_MEDICOFECHANOLABORABLE GROUP BY F_EXCLUIDA HAVING COUNT(*) > "
        "1"}) {
    EXPECT_EQ(filasDe(db, repetidas), 0u) << repetidas;
  }
}

// Cada PDF con sus páginas y su texto, las entradas del ZIP y la bitácora sin marcas de tiempo
// (en la línea final, las cifras de las duraciones, que cambian en cada corrida, como #).
Secciones leerExportacion(const CarpetaTemporal& dir) {
  Secciones s;
  const std::string raiz = dir.en("exportaciones/") + kBase;
  for (const std::string& ruta : archivosBajo(raiz)) {
    const std::string pdf = raiz + "/" + ruta;
    revisarConQpdf(pdf);
    s["PDF " + ruta + " páginas=" + std::to_string(paginasPDF(pdf))] = textoPDFLayout(pdf);
  }
  std::string entradas;
  for (const std::string& e : entradasZip(raiz + ".zip", "clave")) entradas += e + "\n";
  s["ZIP"] = entradas;
  std::string bitacora;
  const std::string lineaFinal = "INFO  Exportación completada en ";
  for (std::string l : lineasBitacora(dir)) {
    if (l.rfind(lineaFinal, 0) == 0) {
      for (char& c : l)
        if (c >= '0' && c <= '9') c = '#';
    }
    bitacora += l + "\n";
  }
  s["BITÁCORA"] = bitacora;
  return s;
}

std::string serializar(const Secciones& s) {
  std::string r;
  for (const auto& [clave, texto] : s) r += kMarca + clave + "\n" + texto + "\n";
  return r;
}

Secciones deserializar(const std::string& texto) {
  Secciones s;
  std::string* actual = nullptr;
  std::size_t i = 0;
  while (i < texto.size()) {
    std::size_t fin = texto.find('\n', i);
    if (fin == std::string::npos) fin = texto.size();
    std::string linea = texto.substr(i, fin - i);
    i = fin + 1;
    if (linea.rfind(kMarca, 0) == 0) {
      actual = &s[linea.substr(std::string(kMarca).size())];
      continue;
    }
    if (actual) *actual += linea + "\n";
  }
  // Cada sección termina con la línea vacía que agrega serializar.
  for (auto& [clave, t] : s)
    if (!t.empty()) t.pop_back();
  return s;
}

// Primera línea distinta de dos textos, para un mensaje legible.
std::string primeraDiferencia(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  for (int n = 1;; ++n) {
    bool hayA = static_cast<bool>(std::getline(sa, la));
    bool hayB = static_cast<bool>(std::getline(sb, lb));
    if (!hayA && !hayB) return "solo difieren los saltos de línea finales";
    if (!hayA || !hayB || la != lb) {
      return "línea " + std::to_string(n) + "\n  referencia: " + (hayA ? la : "<fin>") +
             "\n  obtenido:   " + (hayB ? lb : "<fin>");
    }
  }
}

}  // namespace

TEST(IdentidadTextoDB, ExportacionCompletaIgualALaReferencia) {
  CarpetaTemporal dir;
  cargarClinicaGenerada(dir);
  prepararCarpetaExportar(dir, std::string(",\"central\":\"") + kCentral + "\"");
  SalidaProceso s = correrExportar(dir, kBase, "general,expedientes,agenda,caja,archivos", "clave");
  ASSERT_EQ(s.codigo, 0) << s.error;
  Secciones obtenido = leerExportacion(dir);
  borrarBasePrueba(kBase);
  borrarBasePrueba(kCentral);

  const std::string rutaReferencia = dirFuente() + kReferencia;
  const char* escribir = std::getenv("EXPORTADOR_ESCRIBIR_REFERENCIA");
  if (escribir && std::string(escribir) == "1") {
    escribirArchivo(rutaReferencia, serializar(obtenido));
    GTEST_SKIP() << "referencia escrita en " << rutaReferencia;
  }
  Secciones referencia = deserializar(leerArchivo(rutaReferencia));
  ASSERT_FALSE(referencia.empty()) << "falta la referencia " << rutaReferencia;
  // Los mismos PDF con las mismas páginas (va en la clave), luego el texto de cada uno.
  std::vector<std::string> clavesRef, clavesObt;
  for (const auto& [k, t] : referencia) clavesRef.push_back(k);
  for (const auto& [k, t] : obtenido) clavesObt.push_back(k);
  EXPECT_EQ(clavesObt, clavesRef);
  for (const auto& [clave, texto] : referencia) {
    auto it = obtenido.find(clave);
    if (it == obtenido.end()) continue;
    EXPECT_TRUE(it->second == texto) << clave << ": " << primeraDiferencia(texto, it->second);
  }
}

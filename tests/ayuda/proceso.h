// Ayudas de prueba: ejecutar el binario y carpetas temporales.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct SalidaProceso {
  int codigo = -1;  // estado de salida; -1 si terminó por señal
  std::string salida;
  std::string error;
};

// Ejecuta programa con args en la carpeta cwd y entrada vacía; espera a que termine.
SalidaProceso ejecutar(const std::string& programa, const std::vector<std::string>& args,
                       const std::string& cwd);

// Ejecuta build/exportador con args en cwd.
SalidaProceso ejecutarExportador(const std::vector<std::string>& args, const std::string& cwd);

// Ejecuta una línea de shell (bash -c) en cwd.
SalidaProceso ejecutarShell(const std::string& linea, const std::string& cwd = ".");

// Corre fn en un proceso hijo (fork) y devuelve el texto que fn deja ("" si todo bien), o un
// texto de falla si el hijo no terminó normalmente.
std::string enProcesoHijo(const std::function<std::string()>& fn);

// Como enProcesoHijo; como root, el hijo pasa antes al usuario nobody (65534).
std::string enProcesoSinPrivilegios(const std::function<std::string()>& fn);

// Verdadero si el proceso corre como root.
bool esRoot();

// Carpeta temporal que se borra al salir del ámbito.
class CarpetaTemporal {
 public:
  CarpetaTemporal();
  ~CarpetaTemporal();
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
  const std::string& ruta() const { return ruta_; }
  // Ruta de un elemento dentro de la carpeta.
  std::string en(const std::string& nombre) const { return ruta_ + "/" + nombre; }

 private:
  std::string ruta_;
};

// Escribe un archivo completo (crea o reemplaza).
void escribirArchivo(const std::string& ruta, const std::string& contenido);

// Lee un archivo completo; vacío si no existe.
std::string leerArchivo(const std::string& ruta);

// Ruta de la carpeta fuente del proyecto.
std::string dirFuente();

// Punto de entrada: lee las opciones y ejecuta una acción.
#include <unistd.h>

#include <string>
#include <vector>

#include "acciones/alcance.h"
#include "acciones/eliminar.h"
#include "acciones/estatus_accion.h"
#include "acciones/verificar.h"
#include "cli/parametros.h"
#include "db/catalogo.h"
#include "exportacion/exportar.h"
#include "run/bitacora.h"
#include "run/progreso_terminal.h"
#include "run/reserva_disco.h"
#include "run/senales.h"
#include "util/archivos.h"
#include "util/archivos_propios.h"
#include "util/diagnostico.h"

namespace {

void escribirTodo(int fd, const std::string& s) {
  (void)escribirTodoEnFd(fd, s, "");  // la salida estándar cerrada no es un error de la acción
}

int terminar(const SalidaAccion& s) {
  escribirTodo(STDOUT_FILENO, s.salida);
  escribirTodo(STDERR_FILENO, s.error);
  return s.codigo;
}

}  // namespace

int main(int argc, char** argv) {
  prepararSenales();  // antes de cualquier hilo y de cualquier escritura
  initQueries();      // el catálogo existe antes de leer las opciones
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // La contraseña ya está copiada: deja de verse en la lista de procesos.
  ocultarPassword(argc, argv);
  auto leido = leerParametros(args);
  const Parametros* p = std::get_if<Parametros>(&leido);
  if (!p || p->accion != "exportar") soltarSenalesDeTerminacion();
  if (auto* f = std::get_if<FinAnticipado>(&leido)) {
    if (f->diagnostico) {
      diagnostico(f->mensaje);
    } else if (f->enSalida) {
      escribirTodo(STDOUT_FILENO, f->mensaje);
    } else {
      escribirTodo(STDERR_FILENO, f->mensaje);
    }
    return f->codigo;
  }
  if (p->accion == "estatus") return terminar(accionEstatus());
  if (p->accion == "alcance") return terminar(consultarAlcance(p->db, p->modulos));
  if (p->accion == "eliminar") return terminar(eliminarExportacion(p->db));
  if (p->accion == "verificar") return terminar(verificarExportacion(p->db, p->password));
  iniciarLog(kRutaBitacora);
  iniciarProgresoTerminal();      // solo si el error estándar es una terminal
  atenderSenalesDeTerminacion();  // desde aquí, SIGTERM, SIGINT y SIGHUP son un error fatal
  exportarExpedientes(p->db, p->modulos, p->medicoIDs, p->password);
  terminarProgresoTerminal();
  liberarReserva();
  cerrarLog();
  return 0;
}

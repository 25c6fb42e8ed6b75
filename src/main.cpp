// Punto de entrada: lee las opciones y ejecuta una acción.
#include <unistd.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "acciones/alcance.h"
#include "acciones/eliminar.h"
#include "acciones/estatus_accion.h"
#include "acciones/verificar.h"
#include "cli/parametros.h"
#include "db/catalogo.h"
#include "exportacion/exportar.h"
#include "exportacion/inicio_exportacion.h"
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

int terminar(const FinAnticipado& f) {
  if (f.diagnostico) {
    diagnostico(f.mensaje);
  } else if (f.enSalida) {
    escribirTodo(STDOUT_FILENO, f.mensaje);
  } else {
    escribirTodo(STDERR_FILENO, f.mensaje);
  }
  return f.codigo;
}

// El fin antes de la acción, si hay: el de la lectura de opciones o, si la acción es válida, la
// falla al crear exportaciones (toda acción trabaja ahí), que gana a las de sus opciones.
std::optional<FinAnticipado> finAntesDeLaAccion(
    const std::variant<Parametros, FinAnticipado>& leido) {
  const auto* f = std::get_if<FinAnticipado>(&leido);
  if (f && !f->trasLaAccion) return *f;
  Estado carpeta = crearCarpetas(kDirExportaciones);
  if (!carpeta) return FinAnticipado{1, carpeta.mensaje(), true};
  if (f) return *f;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  prepararSenales();  // antes de cualquier hilo y de cualquier escritura
  initQueries();      // el catálogo existe antes de leer las opciones
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // La contraseña ya está copiada: deja de verse en la lista de procesos.
  ocultarPassword(argc, argv);
  auto leido = leerParametros(args);
  if (std::optional<FinAnticipado> fin = finAntesDeLaAccion(leido)) {
    soltarSenalesDeTerminacion();
    return terminar(*fin);
  }
  const Parametros& p = std::get<Parametros>(leido);
  if (p.accion != Accion::Exportar) soltarSenalesDeTerminacion();
  if (p.accion == Accion::Estatus) return terminar(accionEstatus());
  if (p.accion == Accion::Alcance) return terminar(consultarAlcance(p.db, p.modulos.valor()));
  if (p.accion == Accion::Eliminar) return terminar(eliminarExportacion(p.db));
  if (p.accion == Accion::Verificar) return terminar(verificarExportacion(p.db, p.password));
  const PedidoExportacion pedido{p.db, p.textosModulos, p.modulos, p.medicoIDs, p.password};
  if (Estado inicio = iniciarExportacion(pedido); !inicio) {
    soltarSenalesDeTerminacion();
    return terminar(FinAnticipado{1, inicio.mensaje(), true});
  }
  iniciarLog(kRutaBitacora);
  iniciarProgresoTerminal();      // solo si el error estándar es una terminal
  atenderSenalesDeTerminacion();  // desde aquí, SIGTERM, SIGINT y SIGHUP no ignoradas son fatales
  exportarExpedientes(pedido);
  terminarProgresoTerminal();
  liberarReserva();
  cerrarLog();
  return 0;
}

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
#include "run/archivos_propios.h"
#include "run/bitacora.h"
#include "run/progreso_terminal.h"
#include "run/reserva_disco.h"
#include "run/senales.h"
#include "util/archivos.h"
#include "util/descriptor_archivo.h"
#include "util/diagnostico.h"
#include "util/salida_estandar.h"

namespace {

void escribirError(const std::string& s) {
  (void)escribirTodoEnFd(STDERR_FILENO, s, "");  // sin error estándar no hay a quién avisar
}

// Imprime la salida de la acción con su estado; si no llega entera (disco lleno, salida cerrada),
// lo avisa en el error estándar y el estado es 1: quien la lee no toma la falta por un éxito.
int imprimir(const std::string& salida, int codigo) {
  if (salida.empty()) return codigo;
  if (Estado e = escribirSalidaEstandar(salida); !e) {
    diagnostico(e.mensaje());
    return 1;
  }
  return codigo;
}

int terminar(const SalidaAccion& s) {
  const int codigo = imprimir(s.salida, s.codigo);
  escribirError(s.error);
  return codigo;
}

int terminar(const FinAnticipado& f) {
  if (f.diagnostico) {
    diagnostico(f.mensaje);
  } else if (f.enSalida) {
    return imprimir(f.mensaje, f.codigo);
  } else {
    escribirError(f.mensaje);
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
  ocuparDescriptoresEstandar();  // antes de abrir nada
  prepararSenales();             // antes de cualquier hilo y de cualquier escritura
  initQueries();                 // el catálogo existe antes de leer las opciones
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

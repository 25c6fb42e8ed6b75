#include "exportacion/exportar.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_set>

#include "db/catalogo.h"
#include "db/cifrado_sesion.h"
#include "db/conexion.h"
#include "db/config.h"
#include "db/ejecutor.h"
#include "db/filtro_medicos.h"
#include "documentos/reportes_directos.h"
#include "exportacion/carpetas_archivo.h"
#include "exportacion/pacientes.h"
#include "exportacion/turnos_pacientes.h"
#include "reportes/reporte.h"
#include "run/archivos_propios.h"
#include "run/bitacora.h"
#include "run/candado_exportacion.h"
#include "run/estatus.h"
#include "run/memoria.h"
#include "run/progreso_terminal.h"
#include "util/archivo_temporal.h"
#include "util/archivos.h"
#include "util/descriptor_archivo.h"
#include "util/directorios.h"
#include "util/formato.h"
#include "util/numeros.h"
#include "util/ruta_completa.h"
#include "util/tiempo.h"
#include "zip/generar_zip.h"

// config.json acepta los mismos hilos que el archivo puede usar.
static_assert(kMaxHilosArchivo == kMaxHilosZip);

namespace {

using Reloj = std::chrono::steady_clock;

// Segundos de a a b: segundos enteros más los nanosegundos que sobran entre 1e9.
double segundosEntre(Reloj::time_point a, Reloj::time_point b) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
  return static_cast<double>(ns / 1000000000) + static_cast<double>(ns % 1000000000) / 1e9;
}

// Tamaño del archivo regular en ruta; error "<queFalta>: <ruta>: ..." si no está.
Resultado<std::uint64_t> tamanoArchivo(const std::string& ruta, const char* queFalta) {
  struct stat st;
  if (lstat(ruta.c_str(), &st) != 0)
    return Error{std::string(queFalta) + ": " + errorSistema("stat", ruta, errno)};
  if (!S_ISREG(st.st_mode))
    return Error{
        conRutaCompleta(std::string(queFalta) + ": " + ruta + " no es un archivo regular", ruta)};
  return static_cast<std::uint64_t>(st.st_size);
}

// Las filas cuyo "_codigo" está en codigos, en su orden.
void conservarPacientes(ResultadoConsulta& pacientes,
                        const std::unordered_set<std::string>& codigos) {
  std::vector<Fila> conservadas;
  for (Fila& f : pacientes.rows)
    if (codigos.count(celdaDe(f, "_codigo"))) conservadas.push_back(std::move(f));
  pacientes.rows = std::move(conservadas);
}

template <class T>
T valorOFatal(Resultado<T> r) {
  if (!r) logFatal(r.mensaje());
  return std::move(r).valor();
}

void exitoOFatal(const Estado& e) {
  if (!e) logFatal(e.mensaje());
}

}  // namespace

void exportarExpedientes(const PedidoExportacion& pedido) {
  const std::string& dbName = pedido.db;
  const std::vector<std::int64_t>& medicoIDs = pedido.medicoIDs;
  // 1-2. Inicio; la zona horaria se busca al escribir cada fecha (UTC si falta).
  const Reloj::time_point tInicio = Reloj::now();
  const std::vector<std::string>& textos = pedido.textosModulos;
  std::string listaModulos;
  for (std::size_t i = 0; i < textos.size(); i++) listaModulos += (i ? "," : "") + textos[i];
  logInfo(formatear("Iniciando exportación: db=%s módulos=%s médicos=%s", dbName.c_str(),
                    listaModulos.c_str(), textoLista(medicoIDs).c_str()));
  if (std::optional<std::string> aviso = avisoSinCandados()) logInfo(*aviso);

  // 3-5. Módulos, configuración y base de catálogos.
  const ConjuntoModulos modulos = valorOFatal(pedido.modulos);
  const Config config = valorOFatal(cargarConfig());
  aplicarCentral(config.Central);

  // 6. Primera muestra de memoria y vigilante, que puede terminar la corrida desde aquí; al volver
  // (tras el registro final) se detiene y se espera su fin.
  (void)muestrearRAM();
  std::jthread vigilante = valorOFatal(iniciarVigilanteMemoria(config.LimiteMemoriaMB));

  // 7-8. Conexión, cerrada al volver.
  // Toda la corrida lee la base de un mismo momento (transacción de solo lectura).
  ConexionDB db = valorOFatal(conectarDB(config.DB.dsn(dbName), Lectura::Instantanea));
  logInfo("Conexión a la base de datos establecida");
  logInfo("Cifrado de la conexión: " + valorOFatal(cifradoDeLaSesion(db)));

  // 9-10. Un archivo previo detiene la exportación; la carpeta previa se reemplaza.
  const std::string baseDir = carpetaDeExportacion(dbName);
  const std::string zipPath = archivoDeExportacion(dbName);
  if (existeAlgo(zipPath)) {
    logFatal(conRutaCompleta(
        formatear(
            "ya existe una exportación generada para %s; elimínela antes de generar una nueva",
            dbName.c_str()),
        zipPath));
  }
  // El archivo a medias de una exportación que murió: con el candado tomado nadie más lo escribe.
  borrarTemporalesDe(zipPath);
  exitoOFatal(eliminarTodo(baseDir));
  // Los reportes van en claro: solo el dueño y su grupo entran a la carpeta.
  exitoOFatal(crearCarpetas(baseDir, kModoCarpetaPrivada));

  // 11. Ajustes de los reportes.
  const ContextoExportacion ctx{db,
                                baseDir,
                                ConfigPDF{},
                                Empresa{"Tembrel - " + dbName, "", ""},
                                modulos,
                                medicoIDs,
                                config.PacientesPorLote > 0
                                    ? static_cast<std::size_t>(config.PacientesPorLote)
                                    : kPacientesPorLote,
                                kBytesPorLote,
                                hilosDibujo(static_cast<int>(config.HilosDibujo))};

  // 12-13. Lista de pacientes, filtrada por médicos si se pidió.
  ResultadoConsulta pacientes = ejecutarQuery(db, textoQuery("obtenerListaPacientes"));
  if (!medicoIDs.empty()) {
    actualizarEstatus([] { estatus.Mensaje = "Filtrando pacientes por médico"; });
    logInfo(formatear("Filtrando pacientes por %zu médico(s): %s", medicoIDs.size(),
                      textoLista(medicoIDs).c_str()));
    conservarPacientes(pacientes, codigosPacientesPorMedicos(db, medicoIDs));
    logInfo(formatear("Pacientes tras filtro: %zu", pacientes.rows.size()));
  }

  // 14. Módulo general.
  if (modulos.contiene(Modulo::General)) exportarGeneral(ctx, pacientes);

  // 15. Módulos expedientes y caja: una carpeta por paciente.
  if (modulos.contiene(Modulo::Expedientes) || modulos.contiene(Modulo::Caja))
    exportarPacientes(ctx, pacientes);

  // 16. Módulo agenda.
  if (modulos.contiene(Modulo::Agenda)) exportarAgenda(ctx);

  // 17. Archivos del cliente; sin carpeta no es error.
  std::string rutaCliente;
  if (modulos.contiene(Modulo::Archivos)) {
    rutaCliente = resolverCarpetaCliente(config.ClientesDir, dbName);
    if (rutaCliente.empty()) logInfo(avisoSinCarpetaCliente(config.ClientesDir, dbName));
  }

  // 18-19. Archivo cifrado.
  // Lo que soltaron los hilos de dibujo vuelve al sistema antes de los búferes del archivo.
  devolverMemoriaLibre();
  actualizarEstatus([] { estatus.Mensaje = "Comprimiendo ZIP"; });
  logInfo("Generando ZIP de exportación");
  const Reloj::time_point tZip = Reloj::now();
  // FIFOs, sockets, dispositivos, enlaces rotos y ciclos quedan fuera del archivo y de los tamaños.
  for (const std::string& raiz : {baseDir, rutaCliente})
    for (const EntradaOmitida& o : entradasOmitidas(raiz))
      logInfo(formatear("Omitido del ZIP, %s: %s", o.motivo.c_str(), o.ruta.c_str()));
  // Un archivo ya renombrado se borra si la corrida falla antes del registro final.
  borrarSiFalla(zipPath);
  // La línea de avance sigue los bytes leídos de lo que se empaca.
  std::uint64_t porEmpacar = dirStats(baseDir).bytes;
  if (!rutaCliente.empty()) porEmpacar += dirStats(rutaCliente).bytes;
  std::atomic<std::uint64_t>* empacados = iniciarAvanceArchivo(porEmpacar);
  exitoOFatal(generarZIP(zipPath, carpetasDelArchivo(dbName, baseDir, rutaCliente), pedido.password,
                         hilosZip(static_cast<int>(config.HilosArchivo)), true, empacados));
  const Reloj::time_point tFin = Reloj::now();
  const Instante fin = std::chrono::system_clock::now();

  // 20. Tamaños, con el archivo ya completo.
  const double pesoPdfs = bytesAMB(dirStats(baseDir).bytes);
  const double pesoArchivos = rutaCliente.empty() ? 0 : bytesAMB(dirStats(rutaCliente).bytes);
  // Sin el archivo no hay exportación completa.
  const std::uint64_t bytesZip =
      valorOFatal(tamanoArchivo(zipPath, "el archivo de la exportación ya no está"));
  const double pesoZip = bytesAMB(bytesZip);

  // Si alguien quitó los candados, otra acción pudo borrar reportes: no se da por completada.
  exitoOFatal(revisarCandadoExportacion());

  // 21. Registro final; desde aquí el vigilante ya no puede fallar la corrida.
  const double duracion = redondear2(segundosEntre(tInicio, tFin));
  const double compresion = redondear2(segundosEntre(tZip, tFin));
  completarEstatus([&] {
    estatus.Estatus = EstadoExportacion::Completado;
    estatus.Mensaje = "Exportación completada";
    estatus.FechaFin = fechaEstatus(fin);
    estatus.DuracionSegundos = duracion;
    estatus.DuracionSegundosPdfs = redondear2(segundosEntre(tInicio, tZip));
    estatus.DuracionSegundosCompresion = compresion;
    estatus.PesoPdfsMB = pesoPdfs;
    estatus.PesoArchivosMB = pesoArchivos;
    estatus.PesoZipMB = pesoZip;
    estatus.Progreso = 100;
    olvidarBorrarSiFalla(zipPath);
  });

  // 22-23. La conexión se cierra al salir.
  logInfo(formatear("Exportación completada en %.2fs (compresión %.2fs)", duracion, compresion));
}

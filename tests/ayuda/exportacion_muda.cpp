/*
 * Prepares an export that stays blocked on a server which accepts connections and never answers.
 * SetUp links the assets; escuchar must then start the server and write config.json before
 * exportarColgado launches the process, which depends on both.
 */
#include "ayuda/exportacion_muda.h"

#include <filesystem>

namespace fs = std::filesystem;

void ExportacionMuda::SetUp() {
  fs::create_directory_symlink(dirFuente() + "/assets", dir.en("assets"));
}

bool ExportacionMuda::escuchar(const std::string& ip, int segundos) {
  mudo = std::make_unique<ServidorMudo>(ip);
  escribirArchivo(dir.en("config.json"),
                  "{\"db\": {\"usuario\": \"u\", \"password\": \"p\", \"host\": \"" + ip +
                      "\", \"segundos_conexion\": " + std::to_string(segundos) +
                      "}, \"limite_memoria_mb\": 0}");
  return mudo->ok();
}

std::unique_ptr<ProcesoEnCurso> ExportacionMuda::exportarColgado(
    const std::vector<std::string>& extra, const std::vector<int>& ignoradas) {
  std::vector<std::string> args = {"-accion",   "exportar", "-db",
                                   "clinica_a", "-modulos", "general"};
  args.insert(args.end(), extra.begin(), extra.end());
  auto p = std::make_unique<ProcesoEnCurso>(args, dir.ruta(), ignoradas);
  // Waiting for the accepted connection means the caller gets a process that has already reached
  // the server, not one still starting. If the wait runs out, the test is marked as failed but the
  // process is still returned.
  EXPECT_TRUE(esperarHasta([&] { return mudo->aceptadas() > 0; })) << "no llegó a conectar";
  return p;
}

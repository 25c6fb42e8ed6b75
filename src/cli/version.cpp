#include "cli/version.h"

// CMake define EXPORTADOR_VERSION solo para este archivo.
const char* versionPrograma() {
  return EXPORTADOR_VERSION;
}

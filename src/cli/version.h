// Versión del programa, la del proyecto en CMake.
#pragma once

// La versión, por ejemplo "1.0.0".
const char* versionPrograma();

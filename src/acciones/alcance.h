// Acción alcance: cuántos registros y archivos cubriría una exportación.
#pragma once

#include <string>
#include <vector>

#include "acciones/eliminar.h"

// Imprime el alcance de los módulos pedidos de la base dbName.
SalidaAccion consultarAlcance(const std::string& dbName, const std::vector<std::string>& modulos);

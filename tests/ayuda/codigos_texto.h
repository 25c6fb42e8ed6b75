// Clínicas de prueba con códigos de paciente de texto, como los de muchas clínicas reales.
#pragma once

#include <string>

#include "db/conexion.h"

// Cambia cada columna CODIGOPACIENTE de la base a VARCHAR(20) con utf8mb4_general_ci (sin
// distinguir mayúsculas y sin blancos finales) y quita la clave de PACIENTE, para que dos
// pacientes puedan tener códigos iguales según esa colación.
void codigosComoTexto(ConexionDB& db, const std::string& base);

// Pone codigo en las filas de cada tabla de la base cuyo CODIGOPACIENTE es antes; con una sola
// fila si unaFila (cuál, la que elija el servidor).
void cambiarCodigo(ConexionDB& db, const std::string& base, const std::string& antes,
                   const std::string& codigo, bool unaFila = false);

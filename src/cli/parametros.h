// Parámetros de la línea de comandos y sus comprobaciones.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "db/modulos.h"
#include "util/resultado.h"

enum class Accion { Estatus, Exportar, Alcance, Eliminar, Verificar };

struct Parametros {
  Accion accion = Accion::Estatus;
  std::string db;
  std::string password;
  std::vector<std::string> textosModulos;  // -modulos cortado en comas, tal cual
  // Los módulos pedidos: al exportar, o el error de un módulo inválido, que la exportación
  // registra ya abierta su bitácora; en el alcance, los nombrados (todos si -modulos falta).
  Resultado<ConjuntoModulos> modulos = ConjuntoModulos{};
  std::vector<std::int64_t> medicoIDs;
};

// Fin anticipado del proceso: texto para el error estándar y estado de salida.
struct FinAnticipado {
  int codigo = 1;
  std::string mensaje;
  bool diagnostico = false;  // el mensaje va como línea de diagnóstico con fecha
  bool enSalida = false;     // el mensaje va a la salida estándar (la versión)
  // La acción es válida y el fin viene de sus opciones: se informa después de crear exportaciones
  // (que gana si falla).
  bool trasLaAccion = false;
};

// Verdadero si el nombre sirve como un solo elemento de ruta y nombre de base de datos, y no es
// uno de los archivos propios de exportaciones.
bool nombreDBValido(const std::string& db);

// Verdadero si db termina en ".zip" (sin distinguir mayúsculas).
bool terminaEnZip(const std::string& db);

// Corta texto en cada coma, sin recortar; vacío da lista vacía.
std::vector<std::string> cortarModulos(const std::string& texto);

// Lee y comprueba las opciones, sin tocar archivos.
std::variant<Parametros, FinAnticipado> leerParametros(const std::vector<std::string>& args);

// Cambia por "x" cada byte de los valores de -password en los argumentos del proceso (argv, con
// el nombre del programa), para que la lista de procesos no muestre la contraseña.
void ocultarPassword(int argc, char** argv);

// Nombres de la carpeta y de los documentos de un paciente: siempre un solo componente de ruta.
#pragma once

#include <string>
#include <unordered_set>

// El nombre sin "/" ni ":" (cada uno pasa a "-") y sin blancos al principio ni al final; un byte
// nulo también pasa a "-".
std::string sanitizarDir(const std::string& s);

// El código del paciente tal cual, salvo "/" y el byte nulo, que pasan a "-": no sale de la
// carpeta en que se usa.
std::string codigoEnRuta(const std::string& codigo);

// "<código> - <nombre saneado>", recortado a 255 bytes sin partir un carácter.
std::string nombreCarpetaPaciente(const std::string& codigo, const std::string& nombre);

// nombre si no está en usados; si está, "nombre (k)" con el menor k desde 2 que no esté (nombre
// recortado para que todo quepa en 255 bytes). Agrega el resultado a usados.
std::string nombreCarpetaDistinta(const std::string& nombre,
                                  std::unordered_set<std::string>& usados);

// "<carpeta>/<código> - Expediente.pdf".
std::string rutaExpediente(const std::string& carpeta, const std::string& codigo);

// "<carpeta>/<código> - Caja.pdf".
std::string rutaCaja(const std::string& carpeta, const std::string& codigo);

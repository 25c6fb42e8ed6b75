// Ayudas de las pruebas que corren "exportar" con el binario: carpeta de trabajo, estatus,
// bitácora, árbol exportado y lectura del archivo con 7zz.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ayuda/proceso.h"

// Deja en dir config.json (configPrueba con extra) y assets/ (enlace a las fuentes del árbol).
void prepararCarpetaExportar(const CarpetaTemporal& dir, const std::string& extraConfig);

// Corre "-accion exportar -db db -modulos modulos -password password" y luego extra, en dir.
SalidaProceso correrExportar(const CarpetaTemporal& dir, const std::string& db,
                             const std::string& modulos, const std::string& password,
                             const std::vector<std::string>& extra = {});

// exportaciones/estatus.json como JSON; falla la prueba si no se puede leer.
nlohmann::json estatusJson(const CarpetaTemporal& dir);

// Las líneas de exportaciones/exportacion.log sin su marca de tiempo ("INFO  mensaje").
std::vector<std::string> lineasBitacora(const CarpetaTemporal& dir);

// Rutas relativas de lo que no es carpeta bajo raiz, ordenadas.
std::vector<std::string> archivosBajo(const std::string& raiz);

// Cada PDF de exportaciones/<base> (ruta relativa) con su texto de pdftotext, con el nombre de la
// base (va en el encabezado) cambiado por "<base>".
std::map<std::string, std::string> textosExportacion(const CarpetaTemporal& dir,
                                                     const std::string& base);

// Suma de tamaños de lo que no es carpeta bajo raiz (un enlace con su propio tamaño), con find.
std::uint64_t bytesBajo(const std::string& raiz);

// Nombres de las entradas del ZIP según "7zz l -slt -p<clave>", en orden; falla si 7zz falla.
std::vector<std::string> entradasZip(const std::string& zip, const std::string& clave);

// Verdadero si error es una sola línea de diagnóstico "AAAA/MM/DD hh:mm:ss mensaje".
bool esDiagnostico(const std::string& error, const std::string& mensaje);

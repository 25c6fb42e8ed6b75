#!/usr/bin/env bash
# Compila el proyecto con Ninja. Uso: scripts/compilar.sh [release|pruebas|tsan] [objetivo...]
#   release: build/ optimizado (el binario build/exportador y los de build/bench/), con tablas de
#     líneas (-g1: van al paquete exportador-dbgsym) y el endurecimiento de los paquetes de Debian
#     (_FORTIFY_SOURCE, RELRO y enlace inmediato)
#   pruebas: build-pruebas/ con AddressSanitizer y UndefinedBehaviorSanitizer
#   tsan: build-tsan/ con ThreadSanitizer
# Con sanitizadores, el programa va en -O1 (lo que recomiendan) y las pruebas en -O0, con tablas de
# líneas (-g1) para las pilas de los informes. Sin objetivos, compila todo.
set -euo pipefail
cd "$(dirname "$0")/.."
modo="${1:-release}"
shift || true
conSanitizador=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXPORTADOR_BENCH=OFF
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
case "$modo" in
  release) dir=build; opciones=(-DCMAKE_BUILD_TYPE=Release -DEXPORTADOR_PRUEBAS=OFF -DEXPORTADOR_BENCH=ON
    "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g1 -D_FORTIFY_SOURCE=2"
    "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG -g1 -D_FORTIFY_SOURCE=2"
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now") ;;
  pruebas) dir=build-pruebas; opciones=("${conSanitizador[@]}" -DEXPORTADOR_SANITIZAR=ON) ;;
  tsan) dir=build-tsan; opciones=("${conSanitizador[@]}" -DEXPORTADOR_TSAN=ON) ;;
  *) echo "modo desconocido: $modo" >&2; exit 2 ;;
esac
# CMake no cambia el generador de una carpeta ya configurada: una de otro generador se borra.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
  rm -rf "$dir"
fi
cmake -S . -B "$dir" -G Ninja "${opciones[@]}" >/dev/null
objetivos=()
for o in "$@"; do objetivos+=(--target "$o"); done
cmake --build "$dir" -j "$(nproc)" "${objetivos[@]}"

#!/usr/bin/env bash
# Compila el proyecto con Ninja. Uso: scripts/compilar.sh [release|pruebas|tsan|bench] [objetivo...]
#   release: build/ optimizado (el binario build/exportador y los de build/bench/), con tablas de
#     líneas (-g1: van al paquete exportador-dbgsym) y el endurecimiento de los paquetes de Debian
#     (_FORTIFY_SOURCE, RELRO y enlace inmediato)
#   pruebas: build-pruebas/ con AddressSanitizer y UndefinedBehaviorSanitizer
#   tsan: build-tsan/ con ThreadSanitizer
#   bench: build-bench/ optimizado con los benchmarks y las pruebas (las lentas de ZIP64)
# En pruebas y tsan, un aviso del compilador es un error.
# scripts/compilar.sh --carpeta <modo> imprime la carpeta del modo y no compila: los demás scripts
# la toman de aquí.
# Con sanitizadores, el programa va en -O1 (lo que recomiendan) y las pruebas en -O0, con tablas de
# líneas (-g1) para las pilas de los informes. Sin objetivos, compila todo.
set -euo pipefail
cd "$(dirname "$0")/.."

# Carpeta de compilación de cada modo.
carpeta() {
  case "$1" in
    release) echo build ;;
    pruebas) echo build-pruebas ;;
    tsan) echo build-tsan ;;
    bench) echo build-bench ;;
    *) echo "modo desconocido: $1" >&2; return 2 ;;
  esac
}
if [ "${1:-}" = "--carpeta" ]; then
  carpeta "${2:-release}"
  exit
fi

modo="${1:-release}"
shift || true
dir="$(carpeta "$modo")"
conSanitizador=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXPORTADOR_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
case "$modo" in
  release) opciones=(-DCMAKE_BUILD_TYPE=Release -DEXPORTADOR_PRUEBAS=OFF -DEXPORTADOR_BENCH=ON
    "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g1 -D_FORTIFY_SOURCE=2"
    "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG -g1 -D_FORTIFY_SOURCE=2"
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now") ;;
  pruebas) opciones=("${conSanitizador[@]}" -DEXPORTADOR_SANITIZAR=ON) ;;
  tsan) opciones=("${conSanitizador[@]}" -DEXPORTADOR_TSAN=ON) ;;
  bench) opciones=(-DCMAKE_BUILD_TYPE=Release -DEXPORTADOR_PRUEBAS=ON -DEXPORTADOR_BENCH=ON) ;;
esac
# CMake no cambia el generador de una carpeta ya configurada: una de otro generador se borra.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
  rm -rf "$dir"
fi
cmake -S . -B "$dir" -G Ninja "${opciones[@]}" >/dev/null
objetivos=()
for o in "$@"; do objetivos+=(--target "$o"); done
cmake --build "$dir" -j "$(nproc)" "${objetivos[@]}"

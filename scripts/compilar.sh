#!/usr/bin/env bash
# Compila el proyecto con Ninja. Uso: scripts/compilar.sh [release|pruebas]
#   release: build/ optimizado (el binario build/exportador y los de build/bench/)
#   pruebas: build-pruebas/ con AddressSanitizer y UndefinedBehaviorSanitizer; el programa en -O1
#     (lo que recomiendan los sanitizadores) y las pruebas en -O0, con tablas de líneas (-g1) para
#     las pilas de los informes
set -euo pipefail
cd "$(dirname "$0")/.."
modo="${1:-release}"
case "$modo" in
  release) dir=build; opciones=(-DCMAKE_BUILD_TYPE=Release -DEXPORTADOR_PRUEBAS=OFF -DEXPORTADOR_BENCH=ON) ;;
  pruebas) dir=build-pruebas; opciones=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXPORTADOR_SANITIZAR=ON -DEXPORTADOR_BENCH=OFF
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG") ;;
  *) echo "modo desconocido: $modo" >&2; exit 2 ;;
esac
bash scripts/preparar-compilacion.sh "$dir"
cmake -S . -B "$dir" -G Ninja "${opciones[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"

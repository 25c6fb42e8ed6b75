#!/usr/bin/env bash
# Compila el proyecto. Uso: scripts/compilar.sh [release|pruebas]
#   release: build/ optimizado (el binario build/exportador y los de build/bench/)
#   pruebas: build-pruebas/ con AddressSanitizer y UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
modo="${1:-release}"
case "$modo" in
  release) dir=build; opciones=(-DCMAKE_BUILD_TYPE=Release -DEXPORTADOR_PRUEBAS=OFF -DEXPORTADOR_BENCH=ON) ;;
  pruebas) dir=build-pruebas; opciones=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DEXPORTADOR_SANITIZAR=ON -DEXPORTADOR_BENCH=OFF) ;;
  *) echo "modo desconocido: $modo" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${opciones[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"

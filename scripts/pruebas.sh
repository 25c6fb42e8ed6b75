#!/usr/bin/env bash
# Instala lo que falte, compila con sanitizadores, levanta la base de pruebas y corre todas las pruebas.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh pruebas

if [ -x scripts/db-iniciar.sh ]; then
  trap 'bash scripts/db-detener.sh' EXIT
  bash scripts/db-iniciar.sh
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-pruebas --output-on-failure -j "$(nproc)"

#!/usr/bin/env bash
# Instala lo que falte, compila con sanitizadores, levanta la base de pruebas y corre todas las pruebas.
# La base arranca mientras se compila.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh

base=""
# Si algo falla antes de que la base termine de arrancar, se espera a que arranque y se detiene.
trap '[ -n "$base" ] && wait "$base" 2>/dev/null; bash scripts/db-detener.sh' EXIT
bash scripts/db-iniciar.sh &
base=$!
bash scripts/compilar.sh pruebas
wait "$base"
base=""

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-pruebas --output-on-failure -j "$(nproc)"

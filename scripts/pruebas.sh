#!/usr/bin/env bash
# Instala lo que falte, compila con sanitizadores, levanta las bases de pruebas y corre todas las
# pruebas. Las bases arrancan mientras se compila.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh

base=""
tls=""
# Si algo falla antes de que las bases terminen de arrancar, se espera a que arranquen y se
# detienen. Junto a la de 3306, los servidores con TLS (3307) y sin TLS (3308).
trap '[ -n "$base" ] && wait "$base" 2>/dev/null; [ -n "$tls" ] && wait "$tls" 2>/dev/null
bash scripts/db-detener.sh; bash scripts/db-tls-detener.sh' EXIT
bash scripts/db-iniciar.sh &
base=$!
bash scripts/db-tls-iniciar.sh &
tls=$!
bash scripts/compilar.sh pruebas
wait "$base"
base=""
wait "$tls"
tls=""

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$(bash scripts/compilar.sh --carpeta pruebas)" --output-on-failure -j "$(nproc)"

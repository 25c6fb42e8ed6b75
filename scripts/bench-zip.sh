#!/usr/bin/env bash
# Compila y corre el benchmark del archivo cifrado: generarZIP (1 y 2 hilos, con y sin la vía
# rápida de los datos ya comprimidos) contra 7zz a -tzip -mem=AES256 -mx=5 -mmt=1 sobre tres
# carpetas de muestra (una mezcla de 500 MB, una incompresible y una compresible de 200 MB) que se
# generan en una carpeta temporal y se borran al terminar; imprime tiempos, MB/s, tamaños y su
# diferencia en por ciento, y memoria pico.
# Uso: scripts/bench-zip.sh [--lentas]
#        [argumentos de zip_bench: --mb N --mb-caso N --repeticiones N --verificar]
#   --lentas: corre además las pruebas ZIP64 lentas (entrada de más de 4 GiB, 65,536 archivos reales).
set -euo pipefail
cd "$(dirname "$0")/.."
lentas=0
args=()
for a in "$@"; do
  if [ "$a" = "--lentas" ]; then lentas=1; else args+=("$a"); fi
done
bash scripts/instalar-dependencias.sh
dir="$(bash scripts/compilar.sh --carpeta bench)"
bash scripts/compilar.sh bench zip_bench $([ $lentas = 1 ] && echo pruebas_hilos)
"$dir/bench/zip_bench" --verificar "${args[@]}"
if [ $lentas = 1 ]; then
  EXPORTADOR_PRUEBAS_LENTAS=1 "$dir/tests/pruebas_hilos" --gtest_filter='Zip64.*'
fi

#!/usr/bin/env bash
# Benchmark a escala de clínica: clínicas generadas de 1,000, 4,000 y 10,000 pacientes (semilla
# fija) y una carpeta de archivos del cliente de 2 GB para la mayor, exportadas con los cinco
# módulos con los planes por omisión de MariaDB y con split_materialized=off; la fase de pacientes
# contra su piso (las mismas sentencias sin PDF) y el ZIP contra 7-Zip; agendas de 80,000 y 800,000
# citas exportadas solas. Con --referencia <commit> compila el binario de ese commit y compara con
# él el tiempo por página de las agendas y el texto de cada PDF (agendas y la clínica menor).
# Imprime tablas y objetivos. Levanta su propio MariaDB (buffer pool de 1 GB) y lo detiene al terminar.
# Uso: scripts/bench-clinica.sh [--referencia <commit>] [--pacientes 1000,4000,10000]
#        [--modulos general,expedientes,agenda,caja] [--solo-por-omision] [--repeticiones N]
#        [--agenda 80000,800000] [--archivos-mb 2048] [--sin-zip]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release >/dev/null
bin="$(bash scripts/compilar.sh --carpeta release)"

args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--referencia" ]; then
    commit="$(git rev-parse --verify "$2^{commit}")"
    ref="/tmp/exportador-referencia-$commit"
    if [ ! -x "$ref/build/exportador" ]; then
      rm -rf "$ref" && mkdir -p "$ref"
      git archive "$commit" | tar -x -C "$ref"
      cmake -S "$ref" -B "$ref/build" -DCMAKE_BUILD_TYPE=Release -DEXPORTADOR_PRUEBAS=OFF \
        -DEXPORTADOR_BENCH=OFF >/dev/null
      cmake --build "$ref/build" -j "$(nproc)" --target exportador >/dev/null
    fi
    args+=(--referencia "$ref/build/exportador")
    shift 2
  else
    args+=("$1")
    shift
  fi
done

trap 'bash scripts/db-detener.sh' EXIT
EXPORTADOR_DB_BUFFER=1G bash scripts/db-iniciar.sh >/dev/null
python3 bench/bench_clinica.py --bin "$bin/exportador" "${args[@]}"

#!/usr/bin/env bash
# Benchmark a escala de clínica: clínicas generadas de 1,000, 4,000 y 10,000 pacientes (semilla
# fija) y una carpeta de archivos del cliente de 2 GB para la mayor, exportadas con los cinco
# módulos con los planes por omisión de MariaDB y con split_materialized=off; la fase de pacientes
# contra su piso (las mismas sentencias sin PDF) y el ZIP contra 7-Zip. Imprime una tabla y los
# objetivos. Levanta su propio MariaDB (buffer pool de 1 GB) y lo detiene al terminar.
# Uso: scripts/bench-clinica.sh [--pacientes 1000,4000,10000] [--archivos-mb 2048] [--sin-zip]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release >/dev/null
trap 'bash scripts/db-detener.sh' EXIT
EXPORTADOR_DB_BUFFER=1G bash scripts/db-iniciar.sh >/dev/null
python3 bench/bench_clinica.py --bin build/exportador "$@"

#!/usr/bin/env bash
# Benchmark de la exportación: clínicas generadas de 1,000 y 4,000 pacientes con "general,agenda"
# y con "expedientes,caja" (más build/bench/expedientes_bench sobre la misma base: consultas
# contra trabajo propio por paciente) y una carpeta de archivos del cliente de 1 GB con
# "archivos"; imprime tiempo, duraciones y pesos del estatus, memoria pico, páginas por segundo,
# bytes por página de los expedientes y los objetivos de los módulos por paciente.
# Uso: scripts/bench-exportar.sh [--pacientes 1000,4000] [--archivos-mb 1024] [--citas 8]
#                                [--sin-archivos] [--prefijo bench_]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release >/dev/null
bin="$(bash scripts/compilar.sh --carpeta release)"
trap 'bash scripts/db-detener.sh' EXIT
EXPORTADOR_DB_BUFFER=512M bash scripts/db-iniciar.sh >/dev/null
python3 bench/bench_exportar.py --bin "$bin/exportador" "$@"

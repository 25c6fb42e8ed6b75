#!/usr/bin/env bash
# El dibujo de los pacientes solo: carga en la base de pruebas una clínica generada (semilla fija)
# y mide con build/bench/dibujo_bench el dibujo y guardado de sus documentos, ya leídos, con 1, 2,
# 4 y 8 hilos alternados (el mejor de cada uno), más el residente máximo del proceso (GNU time).
# Uso: scripts/bench-dibujo.sh [--pacientes 1000] [--hilos 1,2,4,8] [--repeticiones 3]
set -euo pipefail
cd "$(dirname "$0")/.."
pacientes=1000
resto=()
while [ $# -gt 0 ]; do
  case "$1" in
    --pacientes) pacientes="$2"; shift 2 ;;
    *) resto+=("$1"); shift ;;
  esac
done
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release >/dev/null
bin="$(bash scripts/compilar.sh --carpeta release)"
trap 'bash scripts/db-detener.sh' EXIT
EXPORTADOR_DB_BUFFER=512M bash scripts/db-iniciar.sh >/dev/null
base="bench_dibujo_$pacientes"
python3 - "$base" "$pacientes" <<'PY'
import sys
sys.path.insert(0, "bench")
from bench_exportar import crear_clinica
crear_clinica(sys.argv[1], int(sys.argv[2]), 8)
PY
/usr/bin/time -f "residente máximo: %M KB" "$bin/bench/dibujo_bench" "$base" "${resto[@]}"

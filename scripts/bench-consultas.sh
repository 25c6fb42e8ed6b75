#!/usr/bin/env bash
# Benchmark de las consultas por paciente: clínicas generadas de 1,000 y 4,000 pacientes.
# Usa el servidor de pruebas; si no responde lo levanta y lo detiene al terminar.
set -euo pipefail
cd "$(dirname "$0")/.."
cliente=(mariadb --no-defaults --protocol=TCP -h127.0.0.1 -uexportador -pclave_pruebas)

if ! "${cliente[@]}" -e 'SELECT 1' >/dev/null 2>&1; then
  trap 'bash scripts/db-detener.sh' EXIT
  bash scripts/db-iniciar.sh
fi
bash scripts/compilar.sh release >/dev/null
bin="$(bash scripts/compilar.sh --carpeta release)"

central=central_bench
bases=()
"${cliente[@]}" -e "DROP DATABASE IF EXISTS $central; CREATE DATABASE $central CHARACTER SET utf8mb4"
"${cliente[@]}" "$central" <tests/db/esquema_central.sql
for n in ${BENCH_PACIENTES:-1000 4000}; do
  base="bench_consultas_$n"
  bases+=("$base")
  "${cliente[@]}" -e "DROP DATABASE IF EXISTS $base; CREATE DATABASE $base CHARACTER SET utf8mb4"
  "${cliente[@]}" "$base" <tests/db/esquema_clinica.sql
  inicio=$(date +%s.%N)
  python3 bench/generar_clinica.py --pacientes "$n" --central "$central" | "${cliente[@]}" "$base"
  echo "clínica de $n pacientes generada y cargada en $(echo "$(date +%s.%N) - $inicio" | bc) s"
done
# La carga deja trabajo de InnoDB en segundo plano (purga) que compite por los dos núcleos:
# se espera a que termine antes de medir.
"${cliente[@]}" -e "SET GLOBAL innodb_max_purge_lag_wait=0" 2>/dev/null || sleep 15
"$bin/bench/consultas_bench" "$central" "${bases[@]}"
for base in "${bases[@]}" "$central"; do "${cliente[@]}" -e "DROP DATABASE $base"; done

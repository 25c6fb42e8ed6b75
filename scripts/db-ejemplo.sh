#!/usr/bin/env bash
# Llena la base dada (con el esquema de la clínica ya cargado) con una clínica de ejemplo de
# 30 pacientes con registros de todas las clases, y sus catálogos en la base CENTRAL.
# Uso: scripts/db-ejemplo.sh <base> [pacientes]
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:?uso: scripts/db-ejemplo.sh <base> [pacientes]}"
python3 bench/generar_clinica.py --pacientes "${2:-30}" --central CENTRAL |
  mariadb --no-defaults --protocol=TCP -h127.0.0.1 -uexportador -pclave_pruebas "$base"
echo "clínica de ejemplo cargada en $base"

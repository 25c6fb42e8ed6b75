#!/usr/bin/env bash
# Demostración de punta a punta: instala, compila, levanta una base de ejemplo y corre el trabajo principal.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz="$(pwd)"
bash scripts/instalar-dependencias.sh
bash scripts/compilar.sh release

trabajo="$raiz/demo"
rm -rf "$trabajo"
mkdir -p "$trabajo/assets" "$trabajo/clientes"
cp assets/*.ttf "$trabajo/assets/" 2>/dev/null || true

db=clinica_demo
if [ -x scripts/db-iniciar.sh ]; then
  trap 'bash scripts/db-detener.sh' EXIT
  bash scripts/db-iniciar.sh
  if [ -x scripts/db-ejemplo.sh ]; then bash scripts/db-ejemplo.sh "$db"; fi
  cp tests/db/config.json "$trabajo/config.json" 2>/dev/null || true
fi

cd "$trabajo"
bin="$raiz/build/exportador"
echo "== alcance"
"$bin" -accion alcance -db "$db" || true
echo "== exportar"
"$bin" -accion exportar -db "$db" -modulos general,expedientes,agenda,caja,archivos -password demo || true
echo "== estatus"
"$bin" -accion estatus
echo "== bitácora"
cat exportaciones/exportacion.log || true
ls -la exportaciones
